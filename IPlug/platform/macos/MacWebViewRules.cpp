/*
 * Holds the web view's fixed scripts and tables, and computes its choices as pure functions: key
 * equivalents, context-menu filtering, navigation policy, page URLs, the scheme handler's checks
 * and download paths. The helpers in the anonymous namespace read a null C string as empty, so
 * every exported function that takes C strings accepts null. The two navigation functions are the
 * only ones that call back into the IWebView owner, and they turn any exception into a cancel.
 * ResolveServedFile is the only one that reads the file system (realpath and stat); the rest only
 * build strings.
 */
#include "MacWebViewRules.h"

#include "IWebView.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sys/stat.h>

namespace iplug
{
namespace mac
{

namespace
{
// Runs of blanks as the scripts have always been written.
#define VZ_BLANKS8 "        "
#define VZ_BLANKS31 VZ_BLANKS8 VZ_BLANKS8 VZ_BLANKS8 "       "
#define VZ_BLANKS32 VZ_BLANKS8 VZ_BLANKS8 VZ_BLANKS8 VZ_BLANKS8
#define VZ_BLANKS33 VZ_BLANKS32 " "

const char* const kSendMsgScript =
    "function IPlugSendMsg(m) { webkit.messageHandlers.callback.postMessage(m); }";

const char* const kViewportScript =
    "var meta = document.createElement('meta'); meta.name = 'viewport';" VZ_BLANKS32
    "meta.content = 'width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no, "
    "shrink-to-fit=YES';" VZ_BLANKS32 "var head = document.getElementsByTagName('head')[0];" VZ_BLANKS32
    "head.appendChild(meta);";

// Posts through IPlugSendMsg, so it relies on kSendMsgScript coming first in kUserScripts.
const char* const kJsReadyScript =
    "window.addEventListener('load', function() { setTimeout(function() {" VZ_BLANKS33
    "console.log(\"sending JSREADY\");" VZ_BLANKS33 "IPlugSendMsg({'msg': 'JSREADY'})" VZ_BLANKS31
    "}, 100)});";

#undef VZ_BLANKS8
#undef VZ_BLANKS31
#undef VZ_BLANKS32
#undef VZ_BLANKS33

// Lets callers index, compare and append without a null check.
const char* Text(const char* s)
{
  return s ? s : "";
}

char LowerAscii(char c)
{
  // Only A to Z change; every other byte, including UTF-8 bytes, compares as it is.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Position of the last "/" or "\", or npos.
size_t LastSeparator(const std::string& path)
{
  return path.find_last_of("/\\");
}

// realpath into a std::string; false when the path does not resolve.
bool RealPath(const char* path, std::string& out)
{
  // With a null buffer realpath allocates the result, which is why it is copied and then freed; it
  // fails for a path that does not exist.
  char* resolved = ::realpath(path, nullptr);
  if (!resolved)
    return false;
  out.assign(resolved);
  std::free(resolved);
  return true;
}

// The base name of a suggested download name: what follows its last "/" or "\".
std::string DownloadBaseName(const char* fileName)
{
  // Example: "a/b\\x.zip" gives "x.zip"; "dir/" leaves "" and "..\\.." leaves "..", and both
  // become "download".
  std::string name = Text(fileName);
  const size_t sep = LastSeparator(name);
  if (sep != std::string::npos)
    name.erase(0, sep + 1);
  if (name.empty() || name == "." || name == "..")
    name = "download";
  return name;
}

// Adds "/" only when needed: ("/tmp", "x") and ("/tmp/", "x") both give "/tmp/x"; an empty folder
// gives the leaf alone.
std::string JoinPath(const std::string& folder, const std::string& leaf)
{
  if (folder.empty())
    return leaf;
  if (folder.back() == '/')
    return folder + leaf;
  return folder + "/" + leaf;
}
} // namespace

const UserScript kUserScripts[3] = {
    {kSendMsgScript, true},
    {kViewportScript, false},
    {kJsReadyScript, true},
};

const char* const kMessageHandlerName = "callback";

// --- Key equivalents ------------------------------------------------------------

bool WebViewTakesKeyEquivalent(uint64_t modifierFlags, const char* characters)
{
  // Control, Option or Shift held, or Command missing, means the web view takes it:
  // Command+Shift+C stays here, while Command+C can go to the host.
  if (!(modifierFlags & kModifierCommand) ||
      (modifierFlags & (kModifierShift | kModifierOption | kModifierControl)))
    return true;
  const char* c = Text(characters);
  // The c[0] check is needed because strchr also finds the terminating null, so an empty string
  // would otherwise match; c[1] == '\0' limits the match to a single byte.
  if (c[0] != '\0' && c[1] == '\0' && std::strchr(",achqsvwxz", c[0]))
    return false;
  return true;
}

// --- Context menu -----------------------------------------------------------------

const char* const kFilteredMenuItems[kFilteredMenuItemCount] = {
    "WKMenuItemIdentifierCopy",
    "WKMenuItemIdentifierCopyImage",
    "WKMenuItemIdentifierCopyLink",
    "WKMenuItemIdentifierDownloadImage",
    "WKMenuItemIdentifierDownloadLinkedFile",
    "WKMenuItemIdentifierGoBack",
    "WKMenuItemIdentifierGoForward",
    "WKMenuItemIdentifierLookUp",
    "WKMenuItemIdentifierOpenFrameInNewWindow",
    "WKMenuItemIdentifierOpenImageInNewWindow",
    "WKMenuItemIdentifierOpenLink",
    "WKMenuItemIdentifierOpenLinkInNewWindow",
    "WKMenuItemIdentifierPaste",
    "WKMenuItemIdentifierSearchWeb",
    "WKMenuItemIdentifierShowHideMediaControls",
    "WKMenuItemIdentifierToggleFullScreen",
    "WKMenuItemIdentifierTranslate",
    "WKMenuItemIdentifierShareMenu",
    "WKMenuItemIdentifierSpeechMenu",
};

bool IsFilteredMenuItem(const char* identifier)
{
  if (!identifier)
    return false;
  for (const char* filtered : kFilteredMenuItems)
    if (std::strcmp(identifier, filtered) == 0)
      return true;
  return false;
}

std::vector<int> FilteredMenuItemPositions(const std::vector<std::string>& identifiers)
{
  std::vector<int> positions;
  // Counts down with i-- > 0, so an empty list runs no iteration and the index never wraps.
  // Example: identifiers {Copy, X, Paste} give positions {2, 0}.
  for (size_t i = identifiers.size(); i-- > 0;)
    if (IsFilteredMenuItem(identifiers[i].c_str()))
      positions.push_back(static_cast<int>(i));
  return positions;
}

// --- Navigation -------------------------------------------------------------------

NavigationPolicy DecideNavigationAction(IWebView& owner, const char* url)
{
  try
  {
    // Any exception from the owner's callback is caught here, so none reaches WebKit's completion
    // path.
    return owner.AllowNavigation(Text(url)) ? kPolicyAllow : kPolicyCancel;
  }
  catch (...)
  {
    return kPolicyCancel;
  }
}

NavigationPolicy DecideNavigationResponse(IWebView& owner, const char* url, const char* mimeType,
                                          bool downloadsAvailable)
{
  try
  {
    // The URL check comes first, so a refused URL is never downloaded; ShouldDownloadMimeType is
    // only asked when downloads are available.
    if (!owner.AllowNavigation(Text(url)))
      return kPolicyCancel;
    if (downloadsAvailable && owner.ShouldDownloadMimeType(Text(mimeType)))
      return kPolicyDownload;
    return kPolicyAllow;
  }
  catch (...)
  {
    return kPolicyCancel;
  }
}

// --- Frames -------------------------------------------------------------------------

ViewFrame ScaledWebViewFrame(float x, float y, float w, float h, float scale)
{
  return ViewFrame{double(x) * scale, double(y) * scale, double(w) * scale, double(h) * scale};
}

// --- Loading a local file -----------------------------------------------------------

std::string LocalFileResourceName(const char* fileName)
{
  return std::string("web/") + Text(fileName);
}

std::string PathExtension(const char* path)
{
  const std::string p = Text(path);
  // Stops at whichever comes last, a dot or a separator, so a dot in a folder name is ignored.
  // Examples: "a.b/index" gives "", "x.tar.gz" gives "gz", "file." gives "".
  const size_t dot = p.find_last_of(".\\/");
  if (dot == std::string::npos || p[dot] != '.')
    return {};
  return p.substr(dot + 1);
}

std::string ContentRootOf(const char* fullPath)
{
  const std::string p = Text(fullPath);
  const size_t sep = LastSeparator(p);
  // Example: "/a/b/x.html" gives "/a/b"; "/x.html" and "x.html" give "".
  if (sep == std::string::npos || sep == 0)
    return {};
  return p.substr(0, sep);
}

LocalFileUrls BuildLocalFileUrls(const char* fullPath, const char* fileName, const char* customScheme)
{
  const std::string scheme = Text(customScheme);
  const std::string prefix = scheme.empty() ? std::string("file:") : scheme + ":";
  const std::string path = Text(fullPath);
  const std::string name = Text(fileName);
  // The folder is the path without the file name it ends with. (Only that
  // trailing occurrence goes: a folder whose name holds the file's name
  // stays whole.)
  std::string folder;
  // Example: fullPath "/R/web/index.html" with fileName "index.html" gives folder "/R/web/", page
  // "file:/R/web/index.html" and readAccess "file:/R/web/". When fullPath does not end with
  // fileName, the folder is its content root plus "/", e.g. "/R/p.htm" gives "/R/".
  if (!name.empty() && path.size() >= name.size() &&
      path.compare(path.size() - name.size(), name.size(), name) == 0)
    folder = path.substr(0, path.size() - name.size());
  else if (!path.empty())
    folder = ContentRootOf(path.c_str()) + "/";
  LocalFileUrls urls;
  urls.page = prefix + folder + name;
  urls.readAccess = prefix + folder;
  urls.viaScheme = !scheme.empty();
  return urls;
}

// --- The custom scheme's handler ----------------------------------------------------

bool IsSchemeUrl(const char* url, const char* scheme)
{
  const char* u = Text(url);
  const char* s = Text(scheme);
  if (!s[0])
    return false;
  for (; *s; ++s, ++u)
    if (LowerAscii(*u) != LowerAscii(*s))
      return false;
  return *u == ':';
}

const char* ContentTypeForExtension(const char* extension)
{
  static const struct
  {
    const char* extension;
    const char* type;
  } kTypes[] = {
      {"html", "text/html"},  {"css", "text/css"},      {"js", "text/javascript"}, {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"}, {"svg", "image/svg+xml"}, {"json", "text/json"},
  };
  // Matching is case-sensitive: "HTML" falls through to "text/plain".
  const char* e = Text(extension);
  for (const auto& t : kTypes)
    if (std::strcmp(e, t.extension) == 0)
      return t.type;
  return "text/plain";
}

bool ResolveServedFile(const char* path, const char* contentRoot, std::string& resolved)
{
  // Cleared first, so every false return leaves resolved empty.
  resolved.clear();
  if (!path || !path[0] || !contentRoot || !contentRoot[0])
    return false;
  std::string root;
  std::string file;
  // Both sides are resolved, so symbolic links and ".." in either cannot move the file out of the
  // root unnoticed.
  if (!RealPath(contentRoot, root) || !RealPath(path, file))
    return false;
  // The trailing "/" keeps "/r/webx/a" from passing as inside "/r/web"; the size test also rejects
  // the root itself.
  if (root != "/")
    root += '/';
  if (file.size() <= root.size() || file.compare(0, root.size(), root) != 0)
    return false;
  struct stat st;
  // Rejects folders, devices and anything else that is not a regular file.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  resolved = std::move(file);
  return true;
}

// --- Downloads ----------------------------------------------------------------------

std::string DownloadFolder(const char* tempFolder, const char* folderName)
{
  return JoinPath(Text(tempFolder), Text(folderName));
}

std::string DownloadPath(const char* tempFolder, const char* folderName, const char* fileName)
{
  // Example: ("/tmp", "u1", "../../etc/x") gives "/tmp/u1/x".
  return JoinPath(DownloadFolder(tempFolder, folderName), DownloadBaseName(fileName));
}

} // namespace mac
} // namespace iplug
