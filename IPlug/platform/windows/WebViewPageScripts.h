#pragma once
// The scripts the Windows web view gives every document before the page's
// own scripts run, in this order:
//   1. IPlugSendMsg(m): the page's channel to the plug-in (the runtime hands
//      what it posts to the web-message handler as JSON text).
//   2. key-down: the framework's key message SKPFUI (isUp false) for every
//      key but the space key.
//   3. key-down: the plain string kp32 for the space key, which the web view
//      turns into one space key-down for the host's window.
//   4. key-up: SKPFUI with isUp true.
// Keys typed into a field that takes text (a text-like input, a text area, a
// list box, editable content) post nothing, so typing a space in the page
// never reaches the host's transport.
//
// tests/IPlug/platform/windows/webview/keyscripts.test.mjs runs these texts
// in Chromium; keep each one a single plain string literal.

namespace iplug
{
namespace webview_scripts
{

constexpr int kCount = 4;

constexpr const char* kDocumentCreated[kCount] = {
    "function IPlugSendMsg(m) {window.chrome.webview.postMessage(m)};",
    "document.addEventListener('keydown', function(e) { var a = document.activeElement; if (a && "
    "(a.isContentEditable || a.tagName == 'TEXTAREA' || a.tagName == 'SELECT' || (a.tagName == 'INPUT' && "
    "!/^(button|checkbox|color|file|hidden|image|radio|range|reset|submit)$/i.test(a.type)))) return; if "
    "(e.keyCode != 32) { IPlugSendMsg({'msg': 'SKPFUI', 'keyCode': e.keyCode, 'utf8': e.key, 'S': "
    "e.shiftKey, 'C': e.ctrlKey, 'A': e.altKey, 'isUp': false}); }});",
    "document.addEventListener('keydown', function(e) { var a = document.activeElement; if (a && "
    "(a.isContentEditable || a.tagName == 'TEXTAREA' || a.tagName == 'SELECT' || (a.tagName == 'INPUT' && "
    "!/^(button|checkbox|color|file|hidden|image|radio|range|reset|submit)$/i.test(a.type)))) return; if "
    "(e.keyCode == 32) { IPlugSendMsg('kp32'); }});",
    "document.addEventListener('keyup', function(e) { var a = document.activeElement; if (a && "
    "(a.isContentEditable || a.tagName == 'TEXTAREA' || a.tagName == 'SELECT' || (a.tagName == 'INPUT' && "
    "!/^(button|checkbox|color|file|hidden|image|radio|range|reset|submit)$/i.test(a.type)))) return; "
    "IPlugSendMsg({'msg': 'SKPFUI', 'keyCode': e.keyCode, 'utf8': e.key, 'S': e.shiftKey, 'C': e.ctrlKey, "
    "'A': e.altKey, 'isUp': true}); });",
};

} // namespace webview_scripts
} // namespace iplug
