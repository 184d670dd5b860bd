// Program (FXP) and bank (FXB) files of the plug-in base; layout in
// PresetFiles.h.
//
// Files are outside input: every reader checks a length before it reads
// what the length covers, and checks the whole file before it changes
// anything, so a rejected file leaves the plug-in as it was. Writers build
// the complete image first; the file then replaces its old version in one
// step (Utf8FileWriteReplacing).
#include "IPluginBase.h"
#include "PresetFiles.h"
#include "TextField.h"
#include "Utf8File.h"

#include <cmath>
#include <cstring>

namespace iplug
{
using namespace presetfile;

namespace
{
// The 28-byte name field: at most 27 bytes of the name (cut on a character
// boundary), zero bytes to the end.
void PutProgramName(uint8_t* field, const char* name)
{
  std::memset(field, 0, kProgramNameBytes);
  const size_t len = std::strlen(name);
  std::memcpy(field, name, Utf8CutLength(name, len, kProgramNameBytes - 1));
}

// The name field up to its first zero byte (all 28 bytes when there is none).
void GetProgramName(const uint8_t* field, char (&out)[kProgramNameBytes + 1])
{
  std::memcpy(out, field, kProgramNameBytes);
  out[kProgramNameBytes] = '\0';
}

void PutCommonHeader(uint8_t* h, uint32_t byteSize, const char (&form)[5], int32_t formatVersion,
                     int32_t uniqueId, int32_t decimalVersion, int32_t count)
{
  PutMagic(h, "CcnK");
  PutBE32(h + kOffsetByteSize, byteSize);
  PutMagic(h + kOffsetFormMagic, form);
  PutBE32(h + kOffsetFormatVersion, static_cast<uint32_t>(formatVersion));
  PutBE32(h + kOffsetPluginId, static_cast<uint32_t>(uniqueId));
  PutBE32(h + kOffsetPluginVersion, static_cast<uint32_t>(decimalVersion));
  PutBE32(h + kOffsetCount, static_cast<uint32_t>(count));
}

// A normalized value as the files store it. NormalizeValue already clamps
// to 0..1 and maps what is not a number to 0; the float conversion of a
// value in 0..1 is always defined.
float FileValue(const IParam& param, double value)
{
  return static_cast<float>(param.NormalizeValue(value));
}

// Applies a normalized value read from a file. What is not a number gives
// the parameter's default, and values outside 0..1 are held at the ends,
// before the shape sees them.
void ApplyFileValue(IParam& param, float stored)
{
  double n = static_cast<double>(stored);
  if (std::isnan(n))
  {
    param.Set(param.GetDefault());
    return;
  }
  n = n < 0.0 ? 0.0 : n > 1.0 ? 1.0 : n;
  param.SetNormalized(n);
}

// The framework header at the start of a chunk: "tffp", version 1.0.
bool AppendFrameworkHeader(GrowBuffer& chunk)
{
  uint8_t h[kFrameworkHeaderBytes];
  PutMagic(h, kFrameworkMagic);
  PutLE32(h + 4, kFrameworkVersion);
  return chunk.Append(h, kFrameworkHeaderBytes);
}

// A chunk form after its header: the header with the whole file's length in
// its byte-size field, the chunk length, the chunk. False (out emptied) when
// the file would not fit a 32-bit size or out cannot grow.
bool AppendChunkForm(GrowBuffer& out, uint8_t* header, int headerBytes, const GrowBuffer& chunk)
{
  const int64_t fileBytes = int64_t(headerBytes) + kChunkLengthBytes + chunk.GetSize();
  if (fileBytes > INT32_MAX)
    return false;
  PutBE32(header + kOffsetByteSize, static_cast<uint32_t>(fileBytes));
  uint8_t lenBytes[kChunkLengthBytes];
  PutBE32(lenBytes, static_cast<uint32_t>(chunk.GetSize()));
  if (out.Append(header, headerBytes) && out.Append(lenBytes, kChunkLengthBytes) &&
      out.Append(chunk.Get(), chunk.GetSize()))
    return true;
  out.SetSize(0);
  return false;
}

// Where the state starts in a chunk region of len bytes at data: after the
// framework header when the region begins with "tffp", else at once. -1
// when a "tffp" region is too short for the header.
int StateOffsetInChunk(const uint8_t* data, int len)
{
  if (len >= 4 && IsMagic(data, kFrameworkMagic))
    return len >= kFrameworkHeaderBytes ? kFrameworkHeaderBytes : -1;
  return 0;
}

// The chunk of a chunk-form file: the length field at lengthAt, the bytes
// after it. False when the file cannot hold the field or the length.
bool FindChunk(const uint8_t* data, int size, int lengthAt, int& chunkStart, int& chunkLen)
{
  if (size - lengthAt < kChunkLengthBytes)
    return false;
  const int32_t len = GetBE32Signed(data + lengthAt);
  chunkStart = lengthAt + kChunkLengthBytes;
  if (len < 0 || len > size - chunkStart)
    return false;
  chunkLen = len;
  return true;
}

// The state region of a chunk-form file copied out, so no state reader can
// read past the length the file declares.
bool CopyStateRegion(const uint8_t* data, int size, int lengthAt, StateChunk& out)
{
  int start = 0, len = 0;
  if (!FindChunk(data, size, lengthAt, start, len))
    return false;
  const int skip = StateOffsetInChunk(data + start, len);
  if (skip < 0)
    return false;
  return out.Append(data + start + skip, len - skip);
}

bool ReadWholeFile(const char* path, GrowBuffer& out)
{
  if (!path || !*path)
    return false;
  FILE* f = Utf8FileOpen(path, "rb");
  if (!f)
    return false;
  bool ok = true;
  uint8_t block[65536];
  for (;;)
  {
    const size_t n = std::fread(block, 1, sizeof block, f);
    if (n > 0 && !out.Append(block, static_cast<int>(n)))
    {
      ok = false; // larger than a buffer can hold
      break;
    }
    if (n < sizeof block)
    {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  return ok;
}
} // namespace

// --- Writing -----------------------------------------------------------------

bool IPluginBase::MakeProgramFileImage(GrowBuffer& out)
{
  out.SetSize(0);
  const PresetSlot* slot = CurrentPresetSlot();
  const int nParams = NParams();
  uint8_t header[kProgramHeaderBytes];

  if (mStateChunks)
  {
    StateChunk chunk;
    if (!AppendFrameworkHeader(chunk) || !WriteState(chunk))
      return false;
    PutCommonHeader(header, 0, "FPCh", kProgramFormatVersion, mUniqueID, VersionNumber(true), nParams);
    PutProgramName(header + kProgramNameOffset, slot ? slot->mName : "");
    return AppendChunkForm(out, header, sizeof header, chunk);
  }

  if (int64_t(kProgramHeaderBytes) + 4 * int64_t(nParams) > INT32_MAX)
    return false;
  PutCommonHeader(header, 0, "FxCk", kProgramFormatVersion, mUniqueID, VersionNumber(true), nParams);
  PutProgramName(header + kProgramNameOffset, slot ? slot->mName : "");
  if (!out.Append(header, sizeof header))
    return false;
  for (int i = 0; i < nParams; ++i)
  {
    uint8_t v[4];
    PutFloatBE(v, FileValue(*GetParam(i), GetParam(i)->Value()));
    if (!out.Append(v, 4))
    {
      out.SetSize(0);
      return false;
    }
  }
  return true;
}

bool IPluginBase::MakeBankFileImage(GrowBuffer& out)
{
  out.SetSize(0);
  const int nParams = NParams();
  const int nSlots = NPresets();
  uint8_t header[kBankHeaderBytes] = {};

  if (mStateChunks)
  {
    StateChunk chunk;
    if (!AppendFrameworkHeader(chunk) || !WritePresetBank(chunk))
      return false;
    PutCommonHeader(header, 0, "FBCh", kBankFormatVersion, mUniqueID, VersionNumber(true), nSlots);
    PutBE32(header + kOffsetCurrentProgram, static_cast<uint32_t>(mCurrentPresetIdx));
    return AppendChunkForm(out, header, sizeof header, chunk);
  }

  const int64_t programBytes = kProgramHeaderBytes + 4 * int64_t(nParams);
  if (kBankHeaderBytes + programBytes * nSlots > INT32_MAX)
    return false;
  PutCommonHeader(header, 0, "FxBk", kBankFormatVersion, mUniqueID, VersionNumber(true), nSlots);
  PutBE32(header + kOffsetCurrentProgram, static_cast<uint32_t>(mCurrentPresetIdx));
  bool ok = out.Append(header, sizeof header);
  for (int g = 0; ok && g < nSlots; ++g)
  {
    const PresetSlot* slot = mPresets.Get(g);
    uint8_t program[kProgramHeaderBytes];
    PutCommonHeader(program, 0, "FxCk", kProgramFormatVersion, mUniqueID, VersionNumber(true), nParams);
    PutProgramName(program + kProgramNameOffset, slot->mName);
    ok = out.Append(program, sizeof program);
    // The slot's chunk read as a parameter block; 0 from the first
    // parameter it holds no value for.
    for (int i = 0; ok && i < nParams; ++i)
    {
      const int at = 8 * i;
      const double value = slot->mChunk.GetSize() - at >= 8 ? GetDoubleLE(slot->mChunk.Bytes() + at) : 0.0;
      uint8_t v[4];
      PutFloatBE(v, FileValue(*GetParam(i), value));
      ok = out.Append(v, 4);
    }
  }
  if (!ok)
    out.SetSize(0);
  return ok;
}

bool IPluginBase::SaveProgramFile(const char* path)
{
  if (!path || !*path)
    return false;
  GrowBuffer image(4096);
  return MakeProgramFileImage(image) && Utf8FileWriteReplacing(path, image.Get(), size_t(image.GetSize()));
}

bool IPluginBase::SaveBankFile(const char* path)
{
  if (!path || !*path)
    return false;
  GrowBuffer image(4096);
  return MakeBankFileImage(image) && Utf8FileWriteReplacing(path, image.Get(), size_t(image.GetSize()));
}

// --- Reading -----------------------------------------------------------------

bool IPluginBase::LoadProgramFileImage(const uint8_t* data, int size)
{
  if (!data || size < 20)
    return false;
  if (!IsMagic(data, "CcnK") || GetBE32Signed(data + kOffsetFormatVersion) != kProgramFormatVersion ||
      GetBE32Signed(data + kOffsetPluginId) != mUniqueID)
    return false;

  char name[kProgramNameBytes + 1] = {};
  if (size >= kProgramHeaderBytes)
    GetProgramName(data + kProgramNameOffset, name);

  if (IsMagic(data + kOffsetFormMagic, "FPCh"))
  {
    if (!mStateChunks)
      return false;
    StateChunk state;
    if (!CopyStateRegion(data, size, kProgramHeaderBytes, state))
      return false;
    // The state reader applies as it reads; keep the live state to put back
    // when it rejects the state part-way.
    StateChunk live;
    if (!WriteState(live))
      return false;
    const int end = ReadState(state, 0);
    if (end < 0 || end > state.GetSize())
    {
      ReadState(live, 0);
      return false;
    }
  }
  else if (IsMagic(data + kOffsetFormMagic, "FxCk"))
  {
    const int nParams = NParams();
    if (int64_t(size) < kProgramHeaderBytes + 4 * int64_t(nParams))
      return false;
    for (int i = 0; i < nParams; ++i)
      ApplyFileValue(*GetParam(i), GetFloatBE(data + kProgramHeaderBytes + 4 * i));
  }
  else
    return false;

  UpdateCurrentPreset(name);
  RecallPreset(mCurrentPresetIdx);
  OnPresetFileLoaded();
  return true;
}

bool IPluginBase::LoadBankFileImage(const uint8_t* data, int size)
{
  // The fields read here end with the current program; a parameter bank of
  // no programs needs nothing after them (the reserved bytes may be cut).
  if (!data || size < kBankFieldsBytes)
    return false;
  if (!IsMagic(data, "CcnK") || GetBE32Signed(data + kOffsetPluginId) != mUniqueID)
    return false;
  const int32_t count = GetBE32Signed(data + kOffsetCount);
  const int32_t currentProgram = GetBE32Signed(data + kOffsetCurrentProgram);

  if (IsMagic(data + kOffsetFormMagic, "FBCh"))
  {
    if (!mStateChunks)
      return false;
    StateChunk bank;
    if (!CopyStateRegion(data, size, kBankHeaderBytes, bank))
      return false;
    if (ReadPresetBank(bank, 0) < 0)
      return false;
    OnPresetFileLoaded();
    return true;
  }

  if (!IsMagic(data + kOffsetFormMagic, "FxBk"))
    return false;

  // Parameter form: every program header is checked before any program is
  // applied.
  const int nParams = NParams();
  const int64_t programBytes = kProgramHeaderBytes + 4 * int64_t(nParams);
  const int64_t room = size >= kBankHeaderBytes ? (int64_t(size) - kBankHeaderBytes) / programBytes : 0;
  if (count < 0 || count > room)
    return false;
  for (int64_t g = 0; g < count; ++g)
  {
    const uint8_t* p = data + kBankHeaderBytes + g * programBytes;
    if (!IsMagic(p, "CcnK") || !IsMagic(p + kOffsetFormMagic, "FxCk") ||
        GetBE32Signed(p + kOffsetFormatVersion) != kProgramFormatVersion ||
        GetBE32Signed(p + kOffsetCount) != nParams)
      return false;
  }

  // Programs beyond the last slot have no slot to go to and are left out.
  bool stored = true;
  for (int g = 0; g < count && g < NPresets(); ++g)
  {
    const uint8_t* p = data + kBankHeaderBytes + int64_t(g) * programBytes;
    char name[kProgramNameBytes + 1];
    GetProgramName(p + kProgramNameOffset, name);
    RecallPreset(g);
    for (int i = 0; i < nParams; ++i)
      ApplyFileValue(*GetParam(i), GetFloatBE(p + kProgramHeaderBytes + 4 * i));
    // Program g goes into slot g, also when its recall failed and another
    // slot is still the current one.
    PresetSlot* slot = mPresets.Get(g);
    stored = StoreCurrentInSlot(*slot, name[0] ? name : slot->mName) && stored;
  }
  RecallPreset(currentProgram);
  OnPresetFileLoaded();
  return stored;
}

bool IPluginBase::LoadProgramFile(const char* path)
{
  GrowBuffer image(4096);
  return ReadWholeFile(path, image) && LoadProgramFileImage(image.Bytes(), image.GetSize());
}

bool IPluginBase::LoadBankFile(const char* path)
{
  GrowBuffer image(4096);
  return ReadWholeFile(path, image) && LoadBankFileImage(image.Bytes(), image.GetSize());
}

} // namespace iplug
