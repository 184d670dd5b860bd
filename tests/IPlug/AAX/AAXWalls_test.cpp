// Nothing thrown inside the plug-in reaches the AAX host: each host call
// whose plug-in side throws answers a failure code (or, for the render
// callback and the editor, simply returns), and the instance stays usable.
#include "IPlugAAX_GUI.h"
#include "ToyAAX.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace aaxtest;

namespace
{
class ThrowingToy : public ToyAAX
{
public:
  bool inHook = false, inWrite = false, inRead = false, inReset = false, inOpen = false;

  void OnParamValueChanged(int index) override
  {
    if (inHook)
      throw std::runtime_error("hook");
    ToyAAX::OnParamValueChanged(index);
  }
  bool WriteState(iplug::StateChunk& chunk) override
  {
    if (inWrite)
      throw std::bad_alloc();
    return ToyAAX::WriteState(chunk);
  }
  int ReadState(const iplug::StateChunk& chunk, int startPos) override
  {
    if (inRead)
      throw std::runtime_error("read");
    return ToyAAX::ReadState(chunk, startPos);
  }
  void OnProcessingReset() override
  {
    if (inReset)
      throw 42;
    ToyAAX::OnProcessingReset();
  }
  void* OpenEditorWindow(void* parent) override
  {
    if (inOpen)
      throw std::runtime_error("open");
    return ToyAAX::OpenEditorWindow(parent);
  }
};
} // namespace

TEST(AAXWalls, NothingThrownReachesTheHost)
{
  FakeController controller;
  FakeAutomation automation;
  ThrowingToy plug;
  plug.inReset = true;
  AAX_Result result = AAX_SUCCESS;
  ASSERT_NO_THROW(result = plug.Initialize(&controller, &automation));
  EXPECT_NE(result, AAX_SUCCESS);
  plug.inReset = false;
  EXPECT_EQ(plug.EffectInit(), AAX_SUCCESS); // a second initialisation keeps the parameters
  int32_t n = 0;
  plug.GetNumberOfParameters(&n);
  EXPECT_EQ(n, 7);

  plug.inHook = true;
  ASSERT_NO_THROW(result = plug.UpdateParameterNormalizedValue("1", 0.5, AAX_eUpdateSource_Parameter));
  EXPECT_NE(result, AAX_SUCCESS);
  plug.inHook = false;

  plug.inWrite = true;
  uint32_t size = 77;
  ASSERT_NO_THROW(result = plug.GetChunkSize(plug.GetUniqueID(), &size));
  EXPECT_EQ(result, AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(size, 0u);
  ChunkRecord record(64);
  record.Get()->fChunkID = plug.GetUniqueID();
  ASSERT_NO_THROW(result = plug.GetChunk(plug.GetUniqueID(), record.Get()));
  EXPECT_EQ(result, AAX_ERROR_INVALID_CHUNK_ID);
  AAX_CBoolean equal = 1;
  ASSERT_NO_THROW(result = plug.CompareActiveChunk(record.Get(), &equal));
  EXPECT_EQ(equal, 0);
  plug.inWrite = false;

  plug.inRead = true;
  ASSERT_NO_THROW(result = plug.SetChunk(plug.GetUniqueID(), record.Get()));
  EXPECT_NE(result, AAX_SUCCESS);
  plug.inRead = false;

  // A reset that throws during a render call (a longer block) stays in the
  // render callback; the next call renders.
  RenderContext render(plug, 1024);
  plug.inReset = true;
  EXPECT_NO_THROW(render.Render(1024));
  plug.inReset = false;
  render.Render(64);
  EXPECT_GT(plug.renders, 0);

  std::unique_ptr<iplug::AAX_CEffectGUI_IPLUG> gui(
      static_cast<iplug::AAX_CEffectGUI_IPLUG*>(iplug::AAX_CEffectGUI_IPLUG::NewEffectGUI()));
  gui->Initialize(&plug);
  FakeViewContainer container;
  plug.inOpen = true;
  EXPECT_NO_THROW(gui->SetViewContainer(&container));
  EXPECT_NO_THROW(gui->SetViewContainer(nullptr));
}
