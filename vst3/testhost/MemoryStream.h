#pragma once
// A host's byte stream in memory, with the habits of real hosts made
// adjustable: reads delivered in small pieces, a read or write that fails,
// a stream whose plug-in data starts at an offset, and short reads that
// still report success (Ardour 7.3 does that). [test host, one thread]
#include "../Vst3Base.h"
#include "../helpers/FObject.h"

#include <vector>

namespace Steinberg
{
namespace TestHost
{

struct StreamOptions
{
  int32 readPieceBytes = 0;        // > 0: a read delivers at most this many bytes
  int32 failReadAt = -1;           // the read with this number (from 0) reports kResultFalse, delivers nothing
  bool shortReadsSucceed = true;   // a read that delivers less than asked still reports kResultOk
  int32 failWriteAt = -1;          // the write with this number (from 0) reports kResultFalse, writes nothing
  int64 capacity = -1;             // >= 0: writes stop there (a write that does not fit reports kResultFalse)
};

class MemoryStream : public FObject, public IBStream
{
public:
  explicit MemoryStream(StreamOptions options = {});
  // A stream holding bytes, positioned at startOffset (the plug-in's data
  // starting there, after a host's own header).
  MemoryStream(const std::vector<uint8>& bytes, int64 startOffset, StreamOptions options = {});

  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override;
  tresult PLUGIN_API tell(int64* pos) override;

  const std::vector<uint8>& bytes() const { return mBytes; }
  // The bytes from `from` on.
  std::vector<uint8> bytesFrom(int64 from) const;
  int64 position() const { return mPos; }
  void setOptions(const StreamOptions& options) { mOptions = options; }
  int32 reads() const { return mReads; }
  int32 writes() const { return mWrites; }
  int32 seeks() const { return mSeeks; }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  VST3_REFCOUNT_METHODS(FObject)
  FUnknown* unknownIdentity() override { return static_cast<IBStream*>(this); }

protected:
  ~MemoryStream() override = default;

private:
  std::vector<uint8> mBytes;
  int64 mPos = 0;
  StreamOptions mOptions;
  int32 mReads = 0;
  int32 mWrites = 0;
  int32 mSeeks = 0;
};

} // namespace TestHost
} // namespace Steinberg
