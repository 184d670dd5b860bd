#pragma once
// The decisions of the macOS web view (IWebViewImpl.mm, WebKitDelegates.mm,
// WebViewFoundation.mm) in plain C++: which key equivalents go to the host,
// which context-menu items go, the scheme handler's content types and the
// files it may serve, the navigation answers, whether a posted message body
// can become JSON text, and the texts, URLs and paths the web view builds.
// The Objective-C++ files only carry values between these functions and
// WebKit, AppKit and Foundation, so everything decided here is tested on any
// platform.
//
// Every function keeps no state. [any thread]
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace iplug
{
class IWebView;

namespace mac
{

// --- The three user scripts injected into every document --------------------

struct UserScript
{
  const char* source;
  bool atDocumentStart; // false: at document end
};
// In injection order: the page's message function IPlugSendMsg, the fixed
// viewport, and the "JSREADY" message 100 ms after the window's load event.
// Each is injected for the main frame only.
extern const UserScript kUserScripts[3];
// The name the page's messages are posted under (webkit.messageHandlers.callback).
extern const char* const kMessageHandlerName;

// --- Key equivalents ----------------------------------------------------------

// AppKit's modifier bits (NSEventModifierFlags).
constexpr uint64_t kModifierShift = 1ull << 17;
constexpr uint64_t kModifierControl = 1ull << 18;
constexpr uint64_t kModifierOption = 1ull << 19;
constexpr uint64_t kModifierCommand = 1ull << 20;

// The answer of the web view's performKeyEquivalent:. true (YES): the key
// equivalent is taken here and goes no further. false (NO): AppKit passes it
// on, to the host's menus: Command alone with one of , a c h q s v w x z.
// `characters` is charactersIgnoringModifiers as UTF-8 (null reads as "").
bool WebViewTakesKeyEquivalent(uint64_t modifierFlags, const char* characters);

// --- Context menu -------------------------------------------------------------

constexpr int kFilteredMenuItemCount = 19;
// WebKit's identifiers of the items the editor's context menu leaves out.
extern const char* const kFilteredMenuItems[kFilteredMenuItemCount];
// True when the item with this identifier is left out (null: false).
bool IsFilteredMenuItem(const char* identifier);
// The positions of the items to remove from a menu whose items carry these
// identifiers, from the last to the first, so removing them one by one in
// this order never shifts an item still to be removed.
std::vector<int> FilteredMenuItemPositions(const std::vector<std::string>& identifiers);

// --- Navigation ---------------------------------------------------------------

// WebKit's policy values (WKNavigationActionPolicy, WKNavigationResponsePolicy).
enum NavigationPolicy : int
{
  kPolicyCancel = 0,
  kPolicyAllow = 1,
  kPolicyDownload = 2
};

// A link or page load: allowed when owner.AllowNavigation(url) says so. A
// callback that throws cancels. [UI thread]
NavigationPolicy DecideNavigationAction(IWebView& owner, const char* url);
// A response: cancelled unless owner.AllowNavigation(url); where WebKit
// offers downloads (macOS 11.3 on) a type owner.ShouldDownloadMimeType
// accepts becomes a download; otherwise allowed. A callback that throws
// cancels. [UI thread]
NavigationPolicy DecideNavigationResponse(IWebView& owner, const char* url, const char* mimeType,
                                          bool downloadsAvailable);

// --- Posted message bodies ----------------------------------------------------

// What a part of a posted body is, as Foundation's JSON writer sees it.
enum class BodyKind
{
  kDictionary,
  kArray,
  kString,
  kNumber, // a finite number (booleans are numbers)
  kNull,
  kOther // anything else: a date, NaN or infinity, an unknown object, nil
};

// Nesting deeper than this is not passed on.
constexpr int kMaxBodyDepth = 256;

// True when the body can be written as JSON text: a dictionary or an array
// at the top, made only of dictionaries with text keys, arrays, texts,
// finite numbers and nulls, nested at most kMaxBodyDepth deep. Anything else
// is dropped instead of reaching Foundation's JSON writer, which raises an
// exception for it. `Access` describes the body's nodes:
//   static BodyKind Kind(const Node&);
//   static size_t Count(const Node&);                 // entries of a container
//   static Node Element(const Node&, size_t i);       // array element i
//   static BodyKind KeyKind(const Node&, size_t i);   // dictionary key i
//   static Node Value(const Node&, size_t i);         // dictionary value i
template <class Access, class Node> bool IsJsonContainerBody(const Node& body);

// --- Frames -------------------------------------------------------------------

struct ViewFrame
{
  double x, y, w, h;
};
// The web view's frame for a rectangle in points at a scale: every edge and
// size times scale. The page zoom becomes the scale too (macOS 11 on).
ViewFrame ScaledWebViewFrame(float x, float y, float w, float h, float scale);

// --- Loading a local file -----------------------------------------------------

// The bundle resource a page file is looked up as: "web/" + fileName.
std::string LocalFileResourceName(const char* fileName);
// The text after the last "." of path, searching back no further than the
// last "/" or "\"; empty without one.
std::string PathExtension(const char* path);
// The folder part of a path: everything before its last "/" or "\". A path
// whose only separator is its first character, or that has none, gives "".
std::string ContentRootOf(const char* fullPath);

struct LocalFileUrls
{
  std::string page;       // the URL text of the page
  std::string readAccess; // the folder WebKit may read (file URLs only)
  bool viaScheme;         // true: loaded through the custom scheme's handler
};
// The URLs LoadLocalFile loads: prefix ("file:", or the custom scheme and
// ":") + folder + fileName, and prefix + folder as the readable folder,
// where folder is fullPath without the fileName it ends with. An empty
// fullPath (resource not found) gives an empty folder.
LocalFileUrls BuildLocalFileUrls(const char* fullPath, const char* fileName, const char* customScheme);

// --- The custom scheme's handler ----------------------------------------------

// True when url starts with scheme + ":" (scheme compared ignoring case).
bool IsSchemeUrl(const char* url, const char* scheme);
// The Content-Type of a served file by its extension (exact, case included):
// html, css, js, jpg, jpeg, svg, json; "text/plain" for any other.
const char* ContentTypeForExtension(const char* extension);
// Whether the handler may serve the file at path (a file-system path, percent
// escapes already decoded): only a regular file that lies inside contentRoot
// once every symbolic link and "." or ".." of both is resolved. On true,
// resolved holds the file's real path, the one to read.
bool ResolveServedFile(const char* path, const char* contentRoot, std::string& resolved);

// --- Downloads ----------------------------------------------------------------

// The default download destination: the folder tempFolder/folderName (the
// folder a fresh UUID names) and in it the base name of fileName, so a
// suggested name can never choose another folder ("download" when the name
// has no base name: empty, "." or "..").
std::string DownloadFolder(const char* tempFolder, const char* folderName);
std::string DownloadPath(const char* tempFolder, const char* folderName, const char* fileName);

// --- Implementation of the template -----------------------------------------

namespace detail
{
template <class Access, class Node> bool IsJsonValue(const Node& node, int depth)
{
  switch (Access::Kind(node))
  {
  case BodyKind::kString:
  case BodyKind::kNumber:
  case BodyKind::kNull:
    return true;
  case BodyKind::kArray:
  {
    if (depth >= kMaxBodyDepth)
      return false;
    const size_t n = Access::Count(node);
    for (size_t i = 0; i < n; ++i)
      if (!IsJsonValue<Access>(Access::Element(node, i), depth + 1))
        return false;
    return true;
  }
  case BodyKind::kDictionary:
  {
    if (depth >= kMaxBodyDepth)
      return false;
    const size_t n = Access::Count(node);
    for (size_t i = 0; i < n; ++i)
      if (Access::KeyKind(node, i) != BodyKind::kString ||
          !IsJsonValue<Access>(Access::Value(node, i), depth + 1))
        return false;
    return true;
  }
  case BodyKind::kOther:
    break;
  }
  return false;
}
} // namespace detail

template <class Access, class Node> bool IsJsonContainerBody(const Node& body)
{
  const BodyKind kind = Access::Kind(body);
  if (kind != BodyKind::kDictionary && kind != BodyKind::kArray)
    return false;
  return detail::IsJsonValue<Access>(body, 0);
}

} // namespace mac
} // namespace iplug
