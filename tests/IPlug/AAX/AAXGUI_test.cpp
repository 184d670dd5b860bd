// The AAX editor object (AAX_CEffectGUI_IPLUG) as a host drives it:
//  - its size is the editor's, also after the page asked for another;
//  - a view container opens the web-view editor in the container's native
//    window at the editor's size; taking it away closes the editor; a new
//    container reopens it in the new window; a container without a window
//    opens nothing;
//  - highlights answer -20001, parameter updates 0; with a native editor a
//    highlight reaches it for the parameter its identifier numbers, and a
//    number no int holds is beyond every parameter, never wrapped onto one;
//  - paired with an object that is not the binding, or a plug-in without
//    an editor, it stays inert.
#include "AAXProductHost.h"
#include "IPlugAAX_GUI.h"
#include "IWebViewImpl.h"
#include "ToyAAX.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace aaxtest;

namespace
{
std::unique_ptr<iplug::AAX_CEffectGUI_IPLUG> NewGUI(AAX_IEffectParameters* effect)
{
  std::unique_ptr<iplug::AAX_CEffectGUI_IPLUG> gui(
      static_cast<iplug::AAX_CEffectGUI_IPLUG*>(iplug::AAX_CEffectGUI_IPLUG::NewEffectGUI()));
  EXPECT_NE(gui, nullptr);
  if (gui && effect)
  {
    EXPECT_EQ(gui->Initialize(effect), AAX_SUCCESS);
  }
  return gui;
}
} // namespace

TEST(AAXGUI, ViewSizeIsTheEditorSize)
{
  ProductHost host;
  auto gui = NewGUI(host.effect.get());
  EXPECT_EQ(gui->Plug(), host.plug);
  AAX_Point size;
  EXPECT_EQ(gui->GetViewSize(&size), AAX_SUCCESS);
  EXPECT_EQ(size.horz, 800.0f);
  EXPECT_EQ(size.vert, 600.0f);

  // The page asks for another size: granted and stored; the host learns it
  // the next time it asks.
  EXPECT_TRUE(host.plug->OnUIResizeRequest(1200, 900, true));
  gui->GetViewSize(&size);
  EXPECT_EQ(size.horz, 1200.0f);
  EXPECT_EQ(size.vert, 900.0f);
}

TEST(AAXGUI, ContainerOpensClosesAndReopensTheEditor)
{
  ProductHost host;
  auto gui = NewGUI(host.effect.get());
  iplug::IWebViewImpl& view = *host.plug->GetWebViewImpl();

  FakeViewContainer first;
  EXPECT_EQ(gui->SetViewContainer(&first), AAX_SUCCESS);
  EXPECT_TRUE(view.HasNativeView());
  EXPECT_EQ(view.GetParent(), first.GetPtr());
  EXPECT_EQ(view.OpenCount(), 1);
  EXPECT_EQ(view.GetRect().w, 800.0f);
  EXPECT_EQ(view.GetRect().h, 600.0f);
  EXPECT_TRUE(first.sizes.empty()); // no native editor object to resize through

  EXPECT_EQ(gui->SetViewContainer(nullptr), AAX_SUCCESS);
  EXPECT_FALSE(view.HasNativeView());

  FakeViewContainer second;
  second.nativeParent = reinterpret_cast<void*>(uintptr_t(0x2000));
  gui->SetViewContainer(&second);
  EXPECT_TRUE(view.HasNativeView());
  EXPECT_EQ(view.GetParent(), second.GetPtr());
  EXPECT_EQ(view.OpenCount(), 2);

  // The host hands over a new container while one is open: closed, reopened.
  FakeViewContainer third;
  third.nativeParent = reinterpret_cast<void*>(uintptr_t(0x3000));
  gui->SetViewContainer(&third);
  EXPECT_EQ(view.GetParent(), third.GetPtr());
  EXPECT_EQ(view.OpenCount(), 3);
  EXPECT_EQ(gui->Uninitialize(), AAX_SUCCESS);
  EXPECT_FALSE(view.HasNativeView());

  // A container without a native window opens nothing.
  auto other = NewGUI(host.effect.get());
  FakeViewContainer empty;
  empty.nativeParent = nullptr;
  other->SetViewContainer(&empty);
  EXPECT_FALSE(view.HasNativeView());
  EXPECT_EQ(view.OpenCount(), 3);
}

TEST(AAXGUI, HighlightsAndParameterUpdates)
{
  ProductHost host;
  auto gui = NewGUI(host.effect.get());
  for (const char* id : {"", "1", "59", "60", "abc"})
  {
    EXPECT_EQ(gui->SetControlHighlightInfo(id, 1, AAX_eHighlightColor_Red), AAX_ERROR_INVALID_PARAMETER_ID)
        << id;
    EXPECT_EQ(gui->ParameterUpdated(id), AAX_SUCCESS) << id;
  }
}

// A plug-in whose editor takes highlights: the identifier "N" highlights
// parameter N - 1; a number beyond the int range lands beyond every
// parameter at the end it lies beyond ("4294967297" is not parameter 1,
// "-4294967295" not parameter 0).
TEST(AAXGUI, HighlightsReachTheParameterTheIdentifierNumbers)
{
  struct Toy : ToyAAX, iplug::AAXNativeEditor
  {
    void* GetNativeEditor() override { return static_cast<iplug::AAXNativeEditor*>(this); }
    void SetControlHighlight(int paramIdx, bool, int32_t) override { highlighted.push_back(paramIdx); }
    std::vector<int> highlighted;
  } toy;
  FakeController controller;
  FakeAutomation automation;
  toy.Initialize(&controller, &automation);
  auto gui = NewGUI(&toy);
  const struct
  {
    const char* id;
    std::vector<int> highlighted;
  } cases[] = {{"1", {0}},
               {"6", {5}},
               {"0", {}},
               {"abc", {}},
               {"4294967297", {INT_MAX - 1}},
               {"99999999999999999999", {INT_MAX - 1}},
               {"-4294967295", {INT_MIN}}};
  for (const auto& c : cases)
  {
    toy.highlighted.clear();
    EXPECT_EQ(gui->SetControlHighlightInfo(c.id, 1, AAX_eHighlightColor_Red), AAX_SUCCESS) << c.id;
    EXPECT_EQ(toy.highlighted, c.highlighted) << c.id;
  }
  gui->Uninitialize();
}

TEST(AAXGUI, InertWithoutTheBindingOrWithoutAnEditor)
{
  // Paired with effect parameters that are not the binding.
  class Plain : public AAX_CEffectParameters
  {
  } plain;
  auto gui = NewGUI(&plain);
  EXPECT_EQ(gui->Plug(), nullptr);
  FakeViewContainer container;
  EXPECT_EQ(gui->SetViewContainer(&container), AAX_SUCCESS);
  AAX_Point size(-1.0f, -1.0f);
  EXPECT_EQ(gui->GetViewSize(&size), AAX_SUCCESS);
  EXPECT_EQ(size.horz, -1.0f);
  EXPECT_EQ(gui->SetControlHighlightInfo("1", 0, AAX_eHighlightColor_Blue), AAX_ERROR_INVALID_PARAMETER_ID);
  gui->SetViewContainer(nullptr);

  // A plug-in without an editor: no size, nothing opened.
  ToyOptions options;
  options.hasUI = false;
  ToyHost toy(options);
  auto toyGui = NewGUI(&toy.plug);
  toyGui->GetViewSize(&size);
  EXPECT_EQ(size.horz, -1.0f);
  toyGui->SetViewContainer(&container);
  EXPECT_FALSE(toy.plug.GetWebViewImpl()->HasNativeView());
  EXPECT_TRUE(toy.plug.RequestEditorResize(10, 10)); // granted, nothing to resize
}
