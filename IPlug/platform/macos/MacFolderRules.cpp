/*
 * Stateless string rules behind the macOS folder code. A null text reads as empty, and substring
 * tests classify identifiers, process names and home folders. Folder and resource paths are
 * assembled from the given parts. LocateResourceIn tries caller-supplied lookups in a fixed order
 * and stops at the first hit.
 */
#include "MacFolderRules.h"

#include <cstring>

namespace iplug
{

namespace
{
const char* Text(const char* s)
{
  return s ? s : "";
}

bool Contains(const char* text, const char* part)
{
  return text && std::strstr(text, part) != nullptr;
}

char LowerAscii(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool IsAuv3BundleId(const char* bundleId)
{
  return Contains(bundleId, ".AUv3");
}

namespace mac
{

void PluginDataFolderText(GrowString& out, const char* appSupport, const char* name)
{
  out.Set(Text(appSupport));
  // An empty appSupport leaves out empty, with no "/name" added.
  if (out.GetLength() > 0)
    out.AppendPrintF(kMaxFolderTextAdd, "/%s", Text(name));
}

void Vst3PresetFolderText(GrowString& out, const char* library, const char* maker, const char* plugName)
{
  // Null parts become empty, so a null maker gives "<library>/Audio/Presets//<plugName>/".
  out.PrintF(kMaxFolderTextAdd, "%s/Audio/Presets/%s/%s/", Text(library), Text(maker), Text(plugName));
}

std::string BundleFolderText(const char* bundlePath)
{
  std::string path = Text(bundlePath);
  // stringByDeletingLastPathComponent: trailing separators do not count.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  const size_t sep = path.find_last_of('/');
  if (sep == std::string::npos)
    path.clear();
  else
    path.erase(sep == 0 ? 1 : sep);
  if (path.empty() || path.back() != '/')
    path += '/';
  return path;
}

std::string BundleLookupId(const char* bundleId)
{
  if (!bundleId)
    return {};
  std::string id = bundleId;
  // For example, "com.x.AUv3" is looked up as "com.x.AUv3Framework".
  if (IsAuv3BundleId(bundleId))
    id += "Framework";
  return id;
}

bool IsAuv3HostBundleId(const char* mainBundleId)
{
  // This test looks for "AUv3" without the leading dot, unlike IsAuv3BundleId.
  return Contains(mainBundleId, "AUv3");
}

bool IsXpcProcessName(const char* processName)
{
  return Contains(processName, "XPC");
}

bool IsSandboxedHome(const char* homeFolder)
{
  return Contains(homeFolder, "Library/Containers/");
}

bool ExtensionMatchesType(const char* name, const char* type)
{
  const char* n = Text(name);
  const char* dot = std::strrchr(n, '.');
  // For example, "a.tar.gz" has the extension "gz", and "PNG", having no dot, is compared whole.
  const char* ext = dot ? dot + 1 : n;
  const char* t = Text(type);
  for (; *ext && *t; ++ext, ++t)
    if (LowerAscii(*ext) != LowerAscii(*t))
      return false;
  // Both texts must end together, so "pn" against "png" is false even though the shared part
  // matches.
  return *ext == '\0' && *t == '\0';
}

std::string BundleResourceCandidate(const char* resourcePath, const char* base, const char* type)
{
  return std::string(Text(resourcePath)) + "/" + Text(base) + "." + Text(type);
}

bool LocateResourceIn(const char* name, GrowString& out, const ResourceSearch& search)
{
  if (!name || !name[0])
    return false;
  // Each lookup is tried only when it is set, and a lookup that succeeds writes out itself.
  if (search.inBundle && search.inBundle(out))
    return true;
  if (search.inMusicFolder && search.inMusicFolder(out))
    return true;
  // The last step tests the name itself as a path, and out is then set to that name.
  if (search.fileExists && search.fileExists(name))
  {
    out.Set(name);
    return true;
  }
  return false;
}

} // namespace mac
} // namespace iplug
