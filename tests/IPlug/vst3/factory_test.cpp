// The module's factory: the class id made from the maker and product codes
// in both identifier orders (against the bytes written out by hand), the
// factory's own identity and references, and one GetPluginFactory object
// per process while a host holds it.
#include "Vst3TestPlugin.h"

namespace
{
using namespace vztest;

TEST(Vst3Factory, ClassIdFromTheCodes)
{
  // 'ZeVe' and 'zE8Z', first character in the top byte.
  const unsigned char linux[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                   'Z',  'e',  'V',  'e',  'z',  'E',  '8',  'Z'};
  const unsigned char windows[16] = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                     'Z',  'e',  'V',  'e',  'z',  'E',  '8',  'Z'};
  const InterfaceId be = iplug::MakeVST3ClassId(iplug::FourCC("ZeVe"), iplug::FourCC("zE8Z"), TuidOrder::kWordsBigEndian);
  const InterfaceId com = iplug::MakeVST3ClassId(iplug::FourCC("ZeVe"), iplug::FourCC("zE8Z"), TuidOrder::kComGuid);
  EXPECT_EQ(std::memcmp(be.bytes, linux, 16), 0);
  EXPECT_EQ(std::memcmp(com.bytes, windows, 16), 0);
  EXPECT_EQ(std::memcmp(ClassId(), linux, 16), 0); // this build's registered class
  char text[33];
  TuidToString(ClassId(), text);
  EXPECT_STREQ(text, "F2AEE70D00DE4F4E5A6556657A45385A");
}

TEST(Vst3Factory, OneFactoryWhileHeld)
{
  IPluginFactory* a = GetPluginFactory();
  IPluginFactory* b = GetPluginFactory();
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->release(), 1u);
  IPtr<IPluginFactory3> f3 = QueryInterface<IPluginFactory3>(a);
  ASSERT_TRUE(f3);
  PClassInfoW w{};
  ASSERT_EQ(f3->getClassInfoUnicode(0, &w), kResultOk);
  EXPECT_EQ(std::u16string(w.name), u"VirizuZividiz2");
  EXPECT_EQ(std::u16string(w.version), u"2.0.5");
  void* obj = nullptr;
  EXPECT_EQ(a->createInstance(ClassId(), IPlugView::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  f3.reset();
  EXPECT_EQ(a->release(), 0u);
  EXPECT_EQ(FObject::liveObjects(), 0);
}

} // namespace
