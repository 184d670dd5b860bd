/*
 * Runs a web-view editor: it opens and sizes the web view, turns parameter, control, MIDI and data
 * updates into JavaScript calls towards the page, and decodes the page's JSON messages into
 * parameter changes, gestures, MIDI, key and context-menu events. A call made off the UI thread is
 * copied into a lock-free hand-off list, which DrainPendingPageCalls sends on the UI thread in the
 * order the calls were made. The audio thread only sets per-parameter dirty flags, which the drain
 * turns into the parameters' current values. Where scripts are held until the page is ready, a
 * bounded queue under mPendingScriptsLock keeps them until the page reports ready and
 * FlushQueuedScripts sends them.
 */
#include "WebViewEditorDelegate.h"

#include "AudioThreadMark.h"
#include "Base64.h"
#include "CallbackGuard.h"
#include "ConsoleLine.h"
#include "PlatformServices.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace iplug
{

// A hand-off script stored inline: the node is malloc'd with room for length + 1 bytes from text
// on, so text runs past its declared single byte, and it is released with std::free.
struct WebViewEditorDelegate::HandOffNode
{
  // The next older node while the node sits in mHandOffHead; the drain reverses these links to
  // send oldest first.
  HandOffNode* next;
  // Script bytes without the NUL, kept so the drain subtracts the same cost from mHandOffBytes
  // that HandOff added.
  int length;
  char text[1];
};

namespace
{
using json = nlohmann::json;

// A page message that cannot be handled; caught at OnPageMessage.
struct PageMessageError : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

// A missing key yields a shared static null, so the readers' type checks fail on it and report the
// key, and the returned reference stays valid after the call.
const json& Member(const json& msg, const char* key)
{
  static const json kNull;
  const auto it = msg.find(key);
  return it == msg.end() ? kNull : *it;
}

// "as int": a number or a boolean; fractions truncate towards zero. The
// number is range-checked before it becomes an int.
int ReadInt(const json& msg, const char* key)
{
  const json& v = Member(msg, key);
  if (v.is_boolean())
    return v.get<bool>() ? 1 : 0;
  // Unsigned and signed integers are checked separately; for example 3000000000 arrives as
  // unsigned and exceeds INT_MAX, so it throws.
  if (v.is_number_integer())
  {
    if (v.is_number_unsigned())
    {
      const auto u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int>::max()))
        throw PageMessageError(std::string("\"") + key + "\" out of range");
      return static_cast<int>(u);
    }
    const auto i = v.get<int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
      throw PageMessageError(std::string("\"") + key + "\" out of range");
    return static_cast<int>(i);
  }
  if (v.is_number_float())
  {
    // Truncation first, so -2.7 becomes -2 and 2147483647.5 becomes 2147483647, which is still in
    // range; the negated comparison also rejects NaN.
    const double d = std::trunc(v.get<double>());
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()))
      throw PageMessageError(std::string("\"") + key + "\" out of range");
    return static_cast<int>(d);
  }
  throw PageMessageError(std::string("\"") + key + "\" is not a number");
}

// "as an 8-bit integer": as int, keeping the low 8 bits.
uint8_t ReadByte(const json& msg, const char* key)
{
  // For example 300 becomes 44 and -1 becomes 255.
  return static_cast<uint8_t>(ReadInt(msg, key) & 0xFF);
}

float ReadFloat(const json& msg, const char* key)
{
  const json& v = Member(msg, key);
  if (v.is_boolean())
    return v.get<bool>() ? 1.0f : 0.0f;
  // Integers and floats both pass through double; no range check is made here.
  if (v.is_number())
    return static_cast<float>(v.get<double>());
  throw PageMessageError(std::string("\"") + key + "\" is not a number");
}

double ReadNumber(const json& msg, const char* key)
{
  const json& v = Member(msg, key);
  // Unlike ReadInt and ReadFloat, booleans are rejected.
  if (!v.is_number())
    throw PageMessageError(std::string("\"") + key + "\" is not a number");
  return v.get<double>();
}

bool ReadBool(const json& msg, const char* key)
{
  const json& v = Member(msg, key);
  if (!v.is_boolean())
    throw PageMessageError(std::string("\"") + key + "\" is not a boolean");
  return v.get<bool>();
}

// Builds prefix + base64 of the data + "\")" in one buffer, cut at maxLen
// bytes exactly as formatting the same text with GrowString::PrintF would.
// Encoding straight into the script saves a copy of a megabyte-sized text.
bool FormatDataScript(GrowString& script, int maxLen, const GrowString& prefix, const void* data,
                      int dataSize, int encodedSize)
{
  const int prefixLen = prefix.GetLength();
  // encodedSize counts one byte past the base64 characters, and the closing text is written over
  // that byte. For example, a 20-byte prefix with encodedSize 5 gives full = 20 + 4 + 2 = 26 and a
  // 27-byte buffer.
  const int64_t full = int64_t(prefixLen) + (encodedSize - 1) + 2;
  if (full + 1 > std::numeric_limits<int>::max())
    return false;
  script.SetSize(static_cast<int>(full + 1));
  // SetSize may fail to grow the buffer, which shows as a smaller size; the caller then counts a
  // dropped call.
  if (script.GetSize() != full + 1)
    return false;
  char* text = reinterpret_cast<char*>(script.Bytes());
  std::memcpy(text, prefix.Get(), static_cast<size_t>(prefixLen));
  Base64Encode(static_cast<const uint8_t*>(data), text + prefixLen, dataSize);
  std::memcpy(text + prefixLen + encodedSize - 1, "\")", 2);
  text[full] = '\0';
  // With maxLen 24 and full 26, the NUL goes at byte 24 and the size becomes 25, so the closing
  // quote and parenthesis are lost.
  if (full > maxLen)
  {
    text[maxLen] = '\0';
    script.SetSize(maxLen + 1);
  }
  return true;
}

// The reference points into msg and is valid only while msg lives.
const std::string& ReadString(const json& msg, const char* key)
{
  const json& v = Member(msg, key);
  if (!v.is_string())
    throw PageMessageError(std::string("\"") + key + "\" is not a string");
  return v.get_ref<const std::string&>();
}
} // namespace

// One dirty flag per parameter; a negative count gives an empty array.
WebViewEditorDelegate::WebViewEditorDelegate(int nParams)
    : IEditorDelegate(nParams), IWebView(true, false, ""),
      mParamDirty(new std::atomic<bool>[static_cast<size_t>(nParams > 0 ? nParams : 0)])
{
  // Array new leaves the atomics' values unset, so each flag is cleared here.
  for (int i = 0; i < NParams(); ++i)
    mParamDirty[static_cast<size_t>(i)].store(false);
}

// The web view and hosting view go first; any hand-off scripts not yet drained are then freed
// unsent.
WebViewEditorDelegate::~WebViewEditorDelegate()
{
  TearDownWebView();
  ReleaseHostingView();
  HandOffNode* node = mHandOffHead.exchange(nullptr);
  while (node)
  {
    HandOffNode* next = node->next;
    std::free(node);
    node = next;
  }
}

// --- Editor window -------------------------------------------------------------

void* WebViewEditorDelegate::OpenEditorWindow(void* parent)
{
  if (HoldsScriptsUntilReady())
  {
    // macOS: the hosting view opens the web view (which loads the page once),
    // then the page is loaded again at the end of opening; no DPI step.
    mNativeView = CreateHostingView(parent);
    SetHostingViewFrame(mEditorWidth, mEditorHeight);
    SetWebViewRect(0, 0, static_cast<float>(mEditorWidth), static_cast<float>(mEditorHeight), 1.0f);
    RunPageLoader();
    return mNativeView;
  }

  // Only the first open measures DPI: with scale 1.5 and a 400 × 300 editor, the web view rect and
  // the resize request become 600 × 450. Later opens skip this because mFirstOpen stays false.
  if (mFirstOpen)
  {
    mUIScale = WindowDpiScale(parent);
    const int w = static_cast<int>(mUIScale * static_cast<float>(mEditorWidth));
    const int h = static_cast<int>(mUIScale * static_cast<float>(mEditorHeight));
    SetWebViewRect(0, 0, static_cast<float>(w), static_cast<float>(h), 1.0f);
    OnUIResizeRequest(w, h, true);
    mFirstOpen = false;
  }
  mNativeView =
      OpenWebView(parent, 0, 0, static_cast<float>(mEditorWidth), static_cast<float>(mEditorHeight), 1.0f);
  return mNativeView;
}

void WebViewEditorDelegate::CloseEditorWindow()
{
  TearDownWebView();
}

// The same as ResizeEditor except that OnUIResizeRequest receives false.
void WebViewEditorDelegate::OnParentResized(int w, int h)
{
  SetHostingViewFrame(w, h);
  SetWebViewRect(0, 0, static_cast<float>(w), static_cast<float>(h), 1.0f);
  OnUIResizeRequest(w, h, false);
}

void WebViewEditorDelegate::ResizeEditor(int w, int h)
{
  SetHostingViewFrame(w, h);
  SetWebViewRect(0, 0, static_cast<float>(w), static_cast<float>(h), 1.0f);
  OnUIResizeRequest(w, h, true);
}

#if !defined(__APPLE__)
// No hosting view outside macOS: the web view's handle is the editor's view.
// (macOS: platform/macos/EditorHostingView.mm.)
void* WebViewEditorDelegate::CreateHostingView(void* parent)
{
  // On these platforms the hosting view is the web view itself, opened at the editor's size with
  // scale 1.
  return OpenWebView(parent, 0, 0, static_cast<float>(mEditorWidth), static_cast<float>(mEditorHeight), 1.0f);
}

void WebViewEditorDelegate::SetHostingViewFrame(int, int) {}

void WebViewEditorDelegate::ReleaseHostingView() {}
#endif

// Only the space key is handled, and only where scripts are not held. It is re-posted to the
// native view and reported as handled.
bool WebViewEditorDelegate::OnKeyPressed(const IKeyEvent& key)
{
  if (HoldsScriptsUntilReady())
    return false;
  if (key.VK != 32)
    return false;
  PostSpaceKeyDown(mNativeView);
  return true;
}

// Releases count as handled exactly when scripts are not held.
bool WebViewEditorDelegate::OnKeyReleased(const IKeyEvent&)
{
  return !HoldsScriptsUntilReady();
}

// --- Calls towards the page ---------------------------------------------------

void WebViewEditorDelegate::PushControlValueToUI(int ctrlTag, double value)
{
  if (DropOnAudioThread())
    return;
  GrowString script;
  // The script is cut at mMaxScriptLength bytes; %f prints six decimals, so tag 3 with 0.5 gives
  // "SCVFD(3, 0.500000)".
  script.PrintF(mMaxScriptLength, "SCVFD(%i, %f)", ctrlTag, value);
  SendScript(script.Get());
}

// A negative size or null data is sent as empty. When the encoded size is not positive, or the
// script cannot be built, one dropped call is counted and nothing is sent.
template <class PrefixFn>
void WebViewEditorDelegate::SendDataScript(int dataSize, const void* data, PrefixFn&& writePrefix)
{
  if (DropOnAudioThread())
    return;
  if (dataSize < 0 || !data)
    dataSize = 0;
  const int encodedSize = Base64EncodedSize(dataSize);
  GrowString prefix;
  GrowString script;
  if (encodedSize > 0)
    writePrefix(prefix, encodedSize);
  if (encodedSize <= 0 || !FormatDataScript(script, mMaxScriptLength, prefix, data, dataSize, encodedSize))
  {
    mDroppedPageCalls.fetch_add(1);
    return;
  }
  SendScript(script.Get());
}

void WebViewEditorDelegate::PushControlMsgToUI(int ctrlTag, int msgTag, int dataSize, const void* data)
{
  // The length argument in the script is encodedSize as computed, not the data size.
  SendDataScript(dataSize, data,
                 [&](GrowString& prefix, int encodedSize)
                 { prefix.PrintF(128, "SCMFD(%i, %i, %i, \"", ctrlTag, msgTag, encodedSize); });
}

void WebViewEditorDelegate::PushArbitraryMsgToUI(int msgTag, int dataSize, const void* data)
{
  SendDataScript(dataSize, data,
                 [&](GrowString& prefix, int encodedSize) {
                   prefix.PrintF(128, "SAMFD(%i, %lu, \"", msgTag, static_cast<unsigned long>(encodedSize));
                 });
}

void WebViewEditorDelegate::PushMidiEventToUI(const IMidiEvent& event)
{
  if (DropOnAudioThread())
    return;
  GrowString script;
  script.PrintF(mMaxScriptLength, "SMMFD(%i, %i, %i)", event.mStatus, event.mData1, event.mData2);
  SendScript(script.Get());
}

// Off the audio thread, a plain value is normalized through its parameter (no parameter, nothing
// sent), and a non-finite value is counted as dropped.
void WebViewEditorDelegate::PushParamValueToUI(int index, double value, bool normalized)
{
  IParam* param = GetParam(index);
  if (IsAudioThread())
  {
    // The audio thread only flags the parameter; the idle tick sends its
    // value then current. No formatting, no allocation, no lock.
    if (param)
    {
      // The parameter's own flag is set before the summary flag, which lets the drain's
      // clear-then-scan order miss no flag.
      mParamDirty[static_cast<size_t>(index)].store(true, std::memory_order_release);
      mAnyParamDirty.store(true, std::memory_order_release);
    }
    return;
  }
  if (!normalized)
  {
    if (!param)
      return;
    value = param->NormalizeValue(value);
  }
  if (!std::isfinite(value))
  {
    mDroppedPageCalls.fetch_add(1);
    return;
  }
  GrowString script;
  script.PrintF(mMaxScriptLength, "SPVFD(%i, %f)", index, value);
  SendScript(script.Get());
}

// Each refusal on the audio thread adds one to mDroppedPageCalls.
bool WebViewEditorDelegate::DropOnAudioThread()
{
  if (!IsAudioThread())
    return false;
  mDroppedPageCalls.fetch_add(1);
  return true;
}

void WebViewEditorDelegate::SendScript(const char* script)
{
  if (!script)
    return;
  if (DropOnAudioThread())
    return;
  if (!IsOnUiThread())
  {
    // Off the UI thread the text is copied, cut at mMaxScriptLength bytes by strnlen, and queued
    // for the drain.
    HandOff(script, static_cast<int>(strnlen(script, static_cast<size_t>(mMaxScriptLength))));
    return;
  }
  if (HoldsScriptsUntilReady())
    EvaluateOrQueueScript(script);
  else
    EvaluateJavaScript(script);
}

void WebViewEditorDelegate::HandOff(const char* script, int length)
{
  // The byte budget is reserved before allocating and rolled back on refusal; a 100-byte script
  // costs 100 + sizeof(HandOffNode).
  const int64_t cost = length + static_cast<int64_t>(sizeof(HandOffNode));
  if (mHandOffBytes.fetch_add(cost) + cost > kMaxHandOffBytes)
  {
    mHandOffBytes.fetch_sub(cost);
    mDroppedPageCalls.fetch_add(1);
    return;
  }
  auto* node =
      static_cast<HandOffNode*>(std::malloc(offsetof(HandOffNode, text) + static_cast<size_t>(length) + 1));
  if (!node)
  {
    mHandOffBytes.fetch_sub(cost);
    mDroppedPageCalls.fetch_add(1);
    return;
  }
  node->length = length;
  std::memcpy(node->text, script, static_cast<size_t>(length));
  node->text[length] = '\0';
  // Lock-free push at the head: a failed exchange reloads the current head into node->next and
  // retries, and release ordering publishes the copied text before the node becomes reachable.
  node->next = mHandOffHead.load(std::memory_order_relaxed);
  while (!mHandOffHead.compare_exchange_weak(node->next, node, std::memory_order_release,
                                             std::memory_order_relaxed))
  {
  }
}

void WebViewEditorDelegate::DrainPendingPageCalls()
{
  if (!IsOnUiThread() || IsAudioThread())
    return;

  // The summary flag is cleared before the scan, so a flag the audio thread sets during the loop
  // sets the summary again and is sent on the next drain.
  if (mAnyParamDirty.exchange(false, std::memory_order_acq_rel))
  {
    for (int i = 0; i < NParams(); ++i)
      if (mParamDirty[static_cast<size_t>(i)].exchange(false, std::memory_order_acq_rel))
        PushParamValueToUI(i, GetParam(i)->Value(), false);
  }

  // The list was pushed newest first; reverse it to send in order.
  HandOffNode* node = mHandOffHead.exchange(nullptr, std::memory_order_acquire);
  HandOffNode* ordered = nullptr;
  while (node)
  {
    HandOffNode* next = node->next;
    node->next = ordered;
    ordered = node;
    node = next;
  }
  while (ordered)
  {
    HandOffNode* next = ordered->next;
    // The budget is returned before sending; SendScript on the UI thread evaluates or queues and
    // does not hand the script off again.
    mHandOffBytes.fetch_sub(ordered->length + static_cast<int64_t>(sizeof(HandOffNode)));
    SendScript(ordered->text);
    std::free(ordered);
    ordered = next;
  }
}

void WebViewEditorDelegate::EvaluateOrQueueScript(const char* script)
{
  if (!script)
    return;
  if (!IsOnUiThread())
  {
    // Neither the web view nor the order of the queue belongs to this thread.
    SendScript(script);
    return;
  }
  std::lock_guard<std::mutex> guard(mPendingScriptsLock);
  // Once the page is ready, scripts bypass the queue and are evaluated at once under the lock.
  if (mPageReady.load())
  {
    EvaluateJavaScript(script);
    return;
  }
  const size_t length = std::strlen(script);
  // A single script larger than the whole budget is discarded without being counted as a drop.
  if (length > kMaxPendingScriptBytes)
    return;
  // Oldest scripts go first: the page gets every value and the data set
  // again when it reports ready.
  while (!mPendingScripts.empty() && mPendingScriptBytes + length > kMaxPendingScriptBytes)
  {
    mPendingScriptBytes -= mPendingScripts.front().size();
    mPendingScripts.pop_front();
  }
  // The script is stored as a copy, so the caller's text may go away.
  mPendingScripts.emplace_back(script, length);
  mPendingScriptBytes += length;
}

void WebViewEditorDelegate::FlushQueuedScripts()
{
  if (!IsOnUiThread())
    return;
  std::lock_guard<std::mutex> guard(mPendingScriptsLock);
  // A page that reports ready while it still loads would drop every held
  // script: they wait for its next report.
  if (!AcceptsScripts())
    return;
  // Scripts are evaluated oldest first while the lock is held, and each one's bytes leave the
  // count as it is sent.
  while (!mPendingScripts.empty())
  {
    EvaluateJavaScript(mPendingScripts.front().c_str());
    mPendingScriptBytes -= mPendingScripts.front().size();
    mPendingScripts.pop_front();
  }
}

size_t WebViewEditorDelegate::PendingScriptCount() const
{
  std::lock_guard<std::mutex> guard(mPendingScriptsLock);
  return mPendingScripts.size();
}

size_t WebViewEditorDelegate::PendingScriptBytes() const
{
  std::lock_guard<std::mutex> guard(mPendingScriptsLock);
  return mPendingScriptBytes;
}

void WebViewEditorDelegate::SendJSONFromDelegate(const nlohmann::json& document)
{
  SendJSONText(document.dump());
}

void WebViewEditorDelegate::SendJSONText(const std::string& text)
{
  // Text longer than INT_MAX bytes is not sent; other text goes out as an arbitrary message with
  // tag -1.
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return;
  PushArbitraryMsgToUI(-1, static_cast<int>(text.size()), text.data());
}

// --- Web view callbacks ---------------------------------------------------------

void WebViewEditorDelegate::RunPageLoader()
{
  // mPageLoader may be empty; a failure inside it is caught by RunCatching and reported under this
  // label.
  RunCatching("OnWebViewCreated: page loader failed",
              [this]
              {
                if (mPageLoader)
                  mPageLoader();
              });
}

void WebViewEditorDelegate::OnWebViewCreated()
{
  RunPageLoader();
}

void WebViewEditorDelegate::OnWebContentLoaded()
{
  RunCatching("OnWebContentLoaded: dropped", [this] { WebContentLoaded(); });
}

void WebViewEditorDelegate::WebContentLoaded()
{
  ConsoleLine("OnWebContentLoaded called!");
  // Ready is set first, so scripts arriving from here on are evaluated directly rather than queued
  // behind the flush.
  mPageReady.store(true);
  ConsoleLine("WebView is now ready!");

  json params = json::array();
  GrowString text;
  for (int i = 0; i < NParams(); ++i)
  {
    text.Set("");
    GetParam(i)->WriteJSON(text, i);
    // Each parameter's JSON is parsed back into the array; text that does not parse throws, and
    // RunCatching catches it.
    params.push_back(json::parse(text.Get()));
  }
  json document;
  document["id"] = "params";
  document["params"] = std::move(params);
  ConsoleLine("Sending params via SendJSONFromDelegate");
  // Sent as {"id":"params","params":[...]} through the arbitrary-message path with tag -1.
  SendJSONFromDelegate(document);

  if (HoldsScriptsUntilReady())
    FlushQueuedScripts();
  OnEditorOpened();
}

void WebViewEditorDelegate::OnPageMessage(const char* jsonText)
{
  RunCatching("OnPageMessage: dropped message", [this, jsonText] { HandlePageMessage(jsonText); });
}

void WebViewEditorDelegate::HandlePageMessage(const char* jsonText)
{
  if (!jsonText)
    return;
  const json msg = json::parse(jsonText); // throws on text that is not JSON
  // Messages that are not objects, or that lack a string "msg", are ignored without error; a bad
  // field in a known message throws PageMessageError.
  if (!msg.is_object())
    return;
  const json& kind = Member(msg, "msg");
  if (!kind.is_string())
    return;
  const std::string& name = kind.get_ref<const std::string&>();

  auto checkedIndex = [this](int index)
  {
    if (index < 0 || index >= NParams())
      throw PageMessageError("parameter index " + std::to_string(index) + " out of range");
    return index;
  };

  if (name == "SPVFUI")
  {
    double value = ReadNumber(msg, "value");
    const int index = checkedIndex(ReadInt(msg, "paramIdx"));
    // The value is clamped to [0, 1], so 1.2 becomes 1.0 and -0.3 becomes 0.0.
    value = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
    ApplyParamFromUI(index, value);
  }
  else if (name == "BPCFUI")
    BeginParamGestureFromUI(checkedIndex(ReadInt(msg, "paramIdx")));
  else if (name == "EPCFUI")
    EndParamGestureFromUI(checkedIndex(ReadInt(msg, "paramIdx")));
  else if (name == "SAMFUI")
  {
    const json& data = Member(msg, "data");
    if (!data.is_string())
      return;
    const std::string& text = data.get_ref<const std::string&>();
    // Worked numbers: 8 characters give 6 bytes, and 6 characters give 3 + (2 × 3) / 4 = 4 bytes;
    // padding characters count as characters here.
    const size_t size = text.size() / 4 * 3 + (text.size() % 4) * 3 / 4; // (3 * L) / 4 without overflow
    if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
      throw PageMessageError("SAMFUI data too large");
    std::vector<uint8_t> buffer(size, 0);
    if (size > 0)
      Base64Decode(text.c_str(), buffer.data(), static_cast<int>(size));
    const int ctrlTag = ReadInt(msg, "ctrlTag");
    const int msgTag = ReadInt(msg, "msgTag");
    // The message tag comes before the control tag in this call; empty data is passed as null.
    DeliverUIMessage(msgTag, ctrlTag, static_cast<int>(size), size > 0 ? buffer.data() : nullptr);
  }
  else if (name == "SMMFUI")
  {
    IMidiEvent event;
    event.mOffset = 0;
    // Each byte keeps the low 8 bits of its field, and the event is placed at offset 0.
    event.mStatus = ReadByte(msg, "statusByte");
    event.mData1 = ReadByte(msg, "dataByte1");
    event.mData2 = ReadByte(msg, "dataByte2");
    ForwardMidiFromUI(event);
  }
  else if (name == "SKPFUI")
  {
    // Every field is read before dispatch, so a missing or mistyped one throws before any key
    // event is raised.
    const bool alt = ReadBool(msg, "A");
    const bool control = ReadBool(msg, "C");
    const bool shift = ReadBool(msg, "S");
    const std::string& utf8 = ReadString(msg, "utf8");
    const int keyCode = ReadInt(msg, "keyCode");
    const bool isUp = ReadBool(msg, "isUp");
    const IKeyEvent key = MakeKeyEvent(keyCode, utf8.c_str(), shift, control, alt);
    // Dispatch goes through OnKeyPressed and OnKeyReleased, so a space press from the page is
    // re-posted to the native view.
    if (isUp)
      OnKeyReleased(key);
    else
      OnKeyPressed(key);
  }
  else if (name == "CTXMFUI")
  {
    // The index is checked before the coordinates are read; x, y and dpr accept numbers or
    // booleans.
    const int index = checkedIndex(ReadInt(msg, "paramIdx"));
    const float x = ReadFloat(msg, "x");
    const float y = ReadFloat(msg, "y");
    const float dpr = ReadFloat(msg, "dpr");
    OnParamContextMenu(index, x, y, dpr);
  }
  else if (name == "JSREADY")
  {
    ConsoleLine("Received JSREADY message from JavaScript - DOM is ready!");
    // Through the overridable hook, as the web view's load callback goes.
    OnWebContentLoaded();
  }
}

} // namespace iplug
