#pragma once
// The Objective-C classes of the macOS layer carry the plug-in's name and
// format in their names (stem + "_v" + plug-in name + "_" + format), so two
// plug-ins built on this framework can live in one host process without
// their classes clashing: the Objective-C runtime has one class namespace.
#define VZ_OBJC_NAME3(stem, plug, format) stem##_v##plug##_##format
#define VZ_OBJC_NAME2(stem, plug, format) VZ_OBJC_NAME3(stem, plug, format)
#define VZ_OBJC_CLASS(stem) VZ_OBJC_NAME2(stem, VirizuZividiz2, vst3)

#define IPLUG_WKWEBVIEW VZ_OBJC_CLASS(IPlugWkWebView)
#define IPLUG_WKSCRIPTMESSAGEHANDLER VZ_OBJC_CLASS(IPlugScriptMessageHandler)
#define IPLUG_WKWEBVIEW_DELEGATE VZ_OBJC_CLASS(IPlugWkWebViewDelegate)
#define IPLUG_WKWEBVIEW_UI_DELEGATE VZ_OBJC_CLASS(IPlugWkWebViewUIDelegate)
#define IPLUG_WKWEBVIEW_EDITOR_HELPER VZ_OBJC_CLASS(IPlugWkWebViewEditorDelegateHelper)
