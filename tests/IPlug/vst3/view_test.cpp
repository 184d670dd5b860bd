// The editor view and what hangs on it (made with a test platform type:
// Linux has no web view, so createView answers null there):
//  - platform types, attach and removal opening and closing the editor,
//    sizes, host resizing refused, size constraints, the content scale;
//  - keys: the code table, texts of one byte only, Reaper's space-only rule;
//  - the view forgets itself in the plug-in when it goes; resize requests go
//    to the host's frame only when the size changes;
//  - the host context menu: the product drops createView's editor message,
//    so a right click on a control (the page's menu request) opens no menu;
//    a page message carrying the editor tag stores nothing either; once the
//    pointers are stored (as a plug-in passing the message on would):
//    parameter or none, coordinates times the pixel ratio, nothing without
//    IComponentHandler3.
#include "HeadlessPlatform.h"
#include "Vst3TestPlugin.h"

#include <cstring>

namespace
{
using namespace vztest;
using iplug::IPlugVST3;

const char* const kTestType = kPlatformTypeX11EmbedWindowID;

TEST(Vst3View, PlatformTypesSizesAndAttach)
{
  LinkedPlugin p;
  EXPECT_EQ(p.hosted->controller()->createView("editor"), nullptr); // no web view on Linux
  EXPECT_EQ(p.plug->MakeView("other", kTestType), nullptr);
  IPlugVST3::View* view = p.plug->MakeView("editor", kTestType);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(p.plug->GetView(), view);
  EXPECT_EQ(view->isPlatformTypeSupported(kTestType), kResultOk);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
  EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kResultFalse);
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x77), kPlatformTypeNSView), kResultFalse);
  EXPECT_EQ(p.plug->GetNativeView(), nullptr); // nothing opened
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x77), kTestType), kResultOk);
  EXPECT_NE(p.plug->GetNativeView(), nullptr);
  EXPECT_EQ(view->removed(), kResultOk);

  ViewRect r;
  ASSERT_EQ(view->getSize(&r), kResultOk);
  EXPECT_EQ(r.getWidth(), 800);
  EXPECT_EQ(r.getHeight(), 600);
  EXPECT_EQ(view->getSize(nullptr), kResultFalse);
  EXPECT_EQ(view->onSize(&r), kResultFalse); // the host may not resize this editor
  EXPECT_EQ(view->canResize(), kResultFalse);
  ViewRect small(10, 20, 110, 120);
  EXPECT_EQ(view->checkSizeConstraint(&small), kResultOk);
  EXPECT_EQ(small.left, 10);
  EXPECT_EQ(small.top, 20);
  EXPECT_EQ(small.getWidth(), 266);
  EXPECT_EQ(small.getHeight(), 200);
  ViewRect fits(0, 0, 1000, 700);
  EXPECT_EQ(view->checkSizeConstraint(&fits), kResultOk);
  EXPECT_EQ(fits.getWidth(), 1000);
  EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
  IPtr<IPlugViewContentScaleSupport> scale = QueryInterface<IPlugViewContentScaleSupport>(view->unknownIdentity());
  ASSERT_TRUE(scale);
  EXPECT_EQ(scale->setContentScaleFactor(2.0f), kResultOk);
  scale.reset();

  // The view goes: the plug-in forgets it (and the context menu its view).
  EXPECT_FALSE(p.plug->HostEditorPointersSet()); // the product kept nothing of createView's message
  p.plug->SetHostEditorPointers(p.handler.get(), view);
  EXPECT_TRUE(p.plug->HostEditorPointersSet());
  EXPECT_EQ(view->release(), 0u);
  EXPECT_EQ(p.plug->GetView(), nullptr);
  EXPECT_FALSE(p.plug->HostEditorPointersSet());
}

TEST(Vst3View, ResizeRequestsReachTheFrame)
{
  LinkedPlugin p;
  IPlugVST3::View* view = p.plug->MakeView("editor", kTestType);
  EXPECT_TRUE(p.plug->RequestEditorResize(900, 650)); // no frame yet: nothing asked
  IPtr<PlugFrame> frame(new PlugFrame, false);
  view->setFrame(frame.get());
  EXPECT_TRUE(p.plug->RequestEditorResize(1000, 700));
  ASSERT_EQ(frame->resizes().size(), 1u);
  EXPECT_EQ(frame->resizes()[0].rect.getWidth(), 1000);
  EXPECT_EQ(p.plug->GetEditorWidth(), 1000);
  EXPECT_TRUE(p.plug->RequestEditorResize(1000, 700)); // same size: not again
  EXPECT_EQ(frame->resizes().size(), 1u);
  view->release();
}

TEST(Vst3View, KeyTranslation)
{
  struct Case
  {
    char16_t key;
    int16_t code;
    int vk;
    const char* text;
  } cases[] = {
      {0, 1, 8, ""},     {0, 7, 32, " "},     {0, 19, 13, ""},    {0, 24, 96, ""},    {0, 43, 115, ""},
      {0, 52, 144, ""},  {0, 56, 18, ""},     {0, 100, 0, ""},    {0, 128, 48, "0"},  {0, 145, 65, "A"},
      {u'a', 0, 'A', "a"}, {u'7', 57, '7', "7"}, {0x00E9, 0, 0, ""}, {u'#', 0, 0, "#"},
  };
  for (const Case& c : cases)
  {
    const iplug::IKeyEvent e = iplug::VstKeyToKeyEvent(c.key, c.code, 0);
    EXPECT_EQ(e.VK, c.vk) << c.code;
    EXPECT_STREQ(e.utf8, c.text) << c.code;
  }
  const iplug::IKeyEvent mods = iplug::VstKeyToKeyEvent(u'x', 0, 1 | 2 | 4);
  EXPECT_TRUE(mods.S && mods.A && mods.C);

  // Reaper: only space reaches the editor (which posts it to the host).
  LinkedPlugin reaper("REAPER");
  ASSERT_EQ(reaper.plug->GetHost(), 1);
  IPlugVST3::View* view = reaper.plug->MakeView("editor", kTestType);
  view->attached(reinterpret_cast<void*>(0x77), kTestType);
  const int posted = iplug::headless::PostedSpaceKeyDowns();
  EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
  EXPECT_EQ(iplug::headless::PostedSpaceKeyDowns(), posted);
  EXPECT_EQ(view->onKeyDown(0, 7, 0), kResultOk);
  EXPECT_EQ(iplug::headless::PostedSpaceKeyDowns(), posted + 1);
  view->removed();
  view->release();
}

TEST(Vst3View, ContextMenuRequestsOpenNoMenuInThisProduct)
{
  LinkedPlugin p; // handler offers IComponentHandler3
  ComponentHandler& h = *p.handler.get();
  const char* menuMessage = R"({"msg":"CTXMFUI","paramIdx":5,"x":10.5,"y":20,"dpr":2})";
  h.clear();
  p.plug->OnPageMessage(menuMessage);
  EXPECT_EQ(h.count(ComponentHandler::Kind::kContextMenu), 0);

  // The editor message with host pointers, posted by the page: stores nothing.
  const uint8_t pointers[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_FALSE(p.plug->iplug::WebViewEditorDelegate::HandleUIMessage(iplug::kEditorMessageVST3, 0, 8, pointers));
  p.plug->OnPageMessage(R"({"msg":"SAMFUI","msgTag":1448301619,"ctrlTag":0,"data":"AQIDBAUGBwgJCgsMDQ4PEA=="})");
  EXPECT_FALSE(p.plug->HostEditorPointersSet());
  p.plug->OnPageMessage(menuMessage);
  EXPECT_EQ(h.count(ComponentHandler::Kind::kContextMenu), 0);

  // The host opens the editor: the product does not pass the view's editor
  // message on, so a right click on a control still opens no menu.
  IPlugVST3::View* view = p.plug->MakeView("editor", kTestType);
  view->attached(reinterpret_cast<void*>(0x77), kTestType);
  EXPECT_FALSE(p.plug->HostEditorPointersSet());
  p.plug->OnPageMessage(menuMessage);
  EXPECT_EQ(h.count(ComponentHandler::Kind::kContextMenu), 0);
  view->removed();

  // The menu itself, for a plug-in that stores the pointers.
  p.plug->SetHostEditorPointers(p.handler.get(), view);
  EXPECT_TRUE(p.plug->HostEditorPointersSet());
  p.plug->OnPageMessage(menuMessage);
  ASSERT_EQ(h.count(ComponentHandler::Kind::kContextMenu), 1);
  EXPECT_EQ(h.calls().back().id, 5u);
  EXPECT_EQ(h.calls().back().view, static_cast<IPlugView*>(view));
  ASSERT_EQ(h.menus().size(), 1u);
  ASSERT_EQ(h.menus()[0]->popups().size(), 1u);
  EXPECT_EQ(h.menus()[0]->popups()[0].x, 21);
  EXPECT_EQ(h.menus()[0]->popups()[0].y, 40);
  EXPECT_EQ(h.menus()[0]->refCount(), 1u); // the plug-in released its reference

  p.plug->OnParamContextMenu(-1, 1, 1, 1);
  EXPECT_EQ(h.calls().back().id, kNoParamId);
  p.plug->OnParamContextMenu(59, 1, 1, 1); // no such parameter
  p.plug->OnParamContextMenu(0, NAN, 1e30f, 1); // coordinates held to what a coordinate can be
  EXPECT_EQ(h.count(ComponentHandler::Kind::kContextMenu), 3);
  EXPECT_EQ(h.menus().back()->popups()[0].x, 0);
  EXPECT_EQ(h.menus().back()->popups()[0].y, INT32_MAX);
  view->release();
  p.plug->OnPageMessage(menuMessage);
  EXPECT_EQ(h.count(ComponentHandler::Kind::kContextMenu), 3);

  // A handler without IComponentHandler3: no menu.
  LinkedPlugin older("Ardour", 2);
  IPlugVST3::View* v2 = older.plug->MakeView("editor", kTestType);
  older.plug->SetHostEditorPointers(older.handler.get(), v2);
  older.plug->OnPageMessage(menuMessage);
  EXPECT_EQ(older.handler->count(ComponentHandler::Kind::kContextMenu), 0);
  v2->release();
}

} // namespace
