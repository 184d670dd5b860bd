#pragma once
// FObject: the reference-counted base of every object this layer hands to a
// host, with queryInterface plumbing and class-name queries.
//
// Counting: a new object holds one reference (its creator's); release() at
// zero deletes it. addRef/release are atomic [any thread].
//
// queryInterface: each class answers the interfaces it adds and passes the
// rest to its base; FUnknown always answers with unknownIdentity(), one
// pointer per object whatever interface was asked, as hosts compare it. A
// class that adds interface bases must re-declare the three FUnknown methods
// (VST3_FUNKNOWN_METHODS) so every interface's vtable gets them.
//
// Live objects: every FObject counts itself while it lives, so tests can
// prove that a host session leaves none behind.
#include "../Vst3Types.h"

#include <atomic>

namespace Steinberg
{

class FObject : public FUnknown
{
public:
  FObject();
  FObject(const FObject&) = delete;
  FObject& operator=(const FObject&) = delete;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override;
  uint32 PLUGIN_API release() override;

  // Class name queries: isA() is the class's own name; isTypeOf accepts it
  // and, with askBaseClass, the names of its bases.
  virtual const char* isA() const { return "FObject"; }
  virtual bool isTypeOf(const char* name, bool askBaseClass = true) const;

  // The pointer answered for FUnknown.
  virtual FUnknown* unknownIdentity() { return this; }

  uint32 refCount() const { return mRefCount.load(); }
  // FObjects alive in this module. [any thread, snapshot]
  static int32 liveObjects();

protected:
  virtual ~FObject();
  // Stores `self` in *obj with one more reference when iid is I's.
  template <class I, class Self> bool answer(const TUID iid, void** obj, Self* self)
  {
    if (!IidEqual(iid, I::iid))
      return false;
    addRef();
    *obj = static_cast<I*>(self);
    return true;
  }
  static bool nameIs(const char* a, const char* b);

private:
  std::atomic<uint32> mRefCount{1};
};

// Re-declares the FUnknown methods in a class that adds interface bases, so
// they reach every vtable; queryInterface stays the class's own.
#define VST3_REFCOUNT_METHODS(Base)                                                                    \
  ::Steinberg::uint32 PLUGIN_API addRef() override { return Base::addRef(); }                          \
  ::Steinberg::uint32 PLUGIN_API release() override { return Base::release(); }

} // namespace Steinberg
