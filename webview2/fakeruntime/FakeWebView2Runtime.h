#pragma once
// A fake WebView2 runtime for tests, built as a DLL named WebView2Loader.dll
// so the web view finds it where it looks for the real loader. It exports
// CreateCoreWebView2EnvironmentWithOptions and the control functions below.
//
// The fake does not include our interface declarations: its objects are
// built from vtables filled slot by slot from the WebView2 facts sheet, and
// it calls the plug-in's handlers and options object through slot numbers.
// A declaration of ours that sits in the wrong slot therefore shows up as a
// wrong line in the call log (or as "unexpected slot N").
//
// Everything happens on one thread, the one that calls into the fake: the
// environment, the controller, script completions and every event are queued
// and delivered by FakeWebView2_Pump through that thread's message loop,
// which also dispatches whatever the code under test posted meanwhile.
//
// The call log holds one line per call into the runtime (AddRef and Release
// left out), e.g. `CoreWebView2.NavigateToString("<p>")`. Texts are UTF-8 and
// written between double quotes with \ and " escaped; a null text is null.
#include <windows.h>

#ifdef VZ_FAKE_WEBVIEW2_BUILD
#define VZ_FAKE_WEBVIEW2_API extern "C" __declspec(dllexport)
#else
#define VZ_FAKE_WEBVIEW2_API extern "C" __declspec(dllimport)
#endif

struct FakeWebView2Config
{
  // CreateCoreWebView2EnvironmentWithOptions itself fails with this code
  // (nothing is delivered later); S_OK starts the creation.
  HRESULT createCallResult;
  // Delivered to the environment-created handler; a failure comes with no
  // environment.
  HRESULT environmentResult;
  // Delivered to the controller-created handler; a failure comes with no
  // controller.
  HRESULT controllerResult;
  // 0: the controller brings no core web view; 1 to 4: the highest
  // ICoreWebView2_N it answers (1 = ICoreWebView2 only).
  int coreWebViewVersion;
  BOOL hasController2;    // the controller answers ICoreWebView2Controller2
  BOOL hasNewWindowArgs2; // new-window arguments answer ...EventArgs2
  // A runtime that calls back late: a closed controller's core web view
  // keeps its registrations and pending scripts, still gets the events and
  // still completes its scripts.
  BOOL callsAfterClose;
};

// Everything available and every step successful.
inline FakeWebView2Config FakeWebView2DefaultConfig()
{
  return FakeWebView2Config{S_OK, S_OK, S_OK, 4, TRUE, TRUE, FALSE};
}

// Forgets the log and the queued deliveries, numbers tokens and downloads
// from 1 again and applies `config` (null: the defaults) from now on.
// Objects still alive stay alive and counted.
VZ_FAKE_WEBVIEW2_API void FakeWebView2_Reset(const FakeWebView2Config* config);

// Dispatches the calling thread's messages until none is left, which runs
// every queued delivery (also those queued while pumping), or until
// maxDeliveries deliveries have run (0: no limit). Returns the number of
// deliveries run.
VZ_FAKE_WEBVIEW2_API int FakeWebView2_Pump(int maxDeliveries);

// The call log since the last reset or clear; valid until the next call.
VZ_FAKE_WEBVIEW2_API const char* FakeWebView2_Log(void);
VZ_FAKE_WEBVIEW2_API void FakeWebView2_ClearLog(void);

// Runtime objects alive (environment, controller, core web view, settings,
// event arguments, downloads), and references the runtime holds on handler
// objects of the code under test (registrations, pending completions).
VZ_FAKE_WEBVIEW2_API int FakeWebView2_LiveObjects(void);
VZ_FAKE_WEBVIEW2_API int FakeWebView2_HeldHandlers(void);

// --- The page's side: each queues one event for the next pump ---------------
// Delivered to every handler registered at delivery time on the newest core
// web view whose controller is not closed (with callsAfterClose: the newest
// core web view); dropped (and logged) otherwise.

// The page posted a value; json is the runtime's JSON form of it.
VZ_FAKE_WEBVIEW2_API void FakeWebView2_PostWebMessage(const wchar_t* json);
// A top-level navigation to uri starts; the log shows whether a handler
// cancelled it.
VZ_FAKE_WEBVIEW2_API void FakeWebView2_StartNavigation(const wchar_t* uri);
VZ_FAKE_WEBVIEW2_API void FakeWebView2_CompleteNavigation(BOOL success);
// A link or script asks for a new window showing uri.
VZ_FAKE_WEBVIEW2_API void FakeWebView2_RequestNewWindow(const wchar_t* uri);
// A download of mimeType starts with the runtime's proposed result path.
// Returns the download's number for the two calls after it.
VZ_FAKE_WEBVIEW2_API int FakeWebView2_StartDownload(const wchar_t* mimeType, const wchar_t* resultPath);
VZ_FAKE_WEBVIEW2_API void FakeWebView2_DownloadProgress(int download, INT64 received, INT64 total);
// state: 0 in progress, 1 interrupted, 2 completed.
VZ_FAKE_WEBVIEW2_API void FakeWebView2_DownloadState(int download, int state);
// Reports every script passed to ExecuteScript so far, in order, with this
// result (null: no result text).
VZ_FAKE_WEBVIEW2_API void FakeWebView2_CompleteScripts(HRESULT errorCode, const wchar_t* resultJson);
