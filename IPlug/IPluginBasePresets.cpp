// Preset slots, the preset bank, the preset makers and the source writers
// of the plug-in base.
//
// Every slot change is made on a fresh chunk that replaces the slot's only
// once it is complete, so a slot never holds a half-written state, and an
// empty slot that is being filled never keeps bytes of an earlier state.
#include "Base64.h"
#include "IPluginBase.h"
#include "PresetFiles.h"
#include "TextField.h"
#include "Utf8File.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace iplug
{
using namespace presetfile;

namespace
{
// The maker's mark for a parameter not given (bit pattern 0x3E7AD742AEBDA37D).
constexpr double kNotGivenMark = 9.999e-8;
constexpr const char* kUserPresetText = "user preset";

// Name fields hold NUL-terminated text of at most 255 bytes.
void SetSlotName(PresetSlot& slot, const char* name)
{
  CopyToField(slot.mName, sizeof slot.mName, name);
}

// Reads the varargs value of one parameter: the C promotion of the value for
// bool, int and enum parameters is int, for the others double.
double NextArgValue(const IParam& param, va_list& args)
{
  const ParamType t = param.Type();
  if (t == kTypeBool || t == kTypeInt || t == kTypeEnum)
    return static_cast<double>(va_arg(args, int));
  return va_arg(args, double);
}

bool AppendDoubleLE(StateChunk& chunk, double v)
{
  uint8_t bytes[8];
  PutDoubleLE(bytes, v);
  return chunk.Append(bytes, 8);
}

// The body of a C string literal holding text: quotes, backslashes and
// control bytes escaped (octal escapes take three digits, so a digit after
// them cannot join the escape), "??" broken so no trigraph forms. Bytes of
// 0x80 and above (UTF-8) are written as they are.
void AppendCStringLiteralBody(GrowString& out, const char* text)
{
  char prev = 0;
  for (const char* p = text ? text : ""; *p; ++p)
  {
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (c)
    {
    case '"':
      out.Append("\\\"");
      break;
    case '\\':
      out.Append("\\\\");
      break;
    case '\n':
      out.Append("\\n");
      break;
    case '\r':
      out.Append("\\r");
      break;
    case '\t':
      out.Append("\\t");
      break;
    case '?':
      out.Append(prev == '?' ? "\\?" : "?");
      break;
    default:
      if (c < 0x20 || c == 0x7F)
        out.AppendPrintF(8, "\\%03o", c);
      else
        out.Append(p, 1);
    }
    prev = static_cast<char>(c);
  }
}

// The value text of a parameter in a maker call. Non-finite values never
// reach the integer conversion, and never print as "nan" or "inf" (not C).
void AppendValueText(GrowString& out, const IParam& param)
{
  double v = param.Value();
  if (!std::isfinite(v))
    v = 0.0;
  switch (param.Type())
  {
  case kTypeBool:
    out.Append(v >= 0.5 ? "true" : "false");
    break;
  case kTypeInt:
  case kTypeEnum:
  {
    const double whole = std::trunc(v);
    const int i = whole >= 2147483647.0    ? 2147483647
                  : whole <= -2147483648.0 ? INT32_MIN
                                           : static_cast<int>(whole);
    out.AppendPrintF(32, "%d", i);
    break;
  }
  // Room for every finite double: a cut number would be a different value.
  default:
    out.AppendPrintF(330, "%.6f", v);
    break;
  }
}

// Appends the whole text with one write.
bool AppendTextToFile(const char* path, const GrowString& text)
{
  if (!path || !*path)
    return false;
  FILE* f = Utf8FileOpen(path, "a");
  if (!f)
    return false;
  const size_t len = static_cast<size_t>(text.GetLength());
  const bool written = std::fwrite(text.Get(), 1, len, f) == len;
  const bool closed = std::fclose(f) == 0;
  return written && closed;
}
} // namespace

// --- Slots -------------------------------------------------------------------

PresetSlot* IPluginBase::FirstEmptyPresetSlot() const
{
  for (int i = 0; i < NPresets(); ++i)
    if (!mPresets.Get(i)->mInitialized)
      return mPresets.Get(i);
  return nullptr;
}

bool IPluginBase::StoreCurrentInSlot(PresetSlot& slot, const char* name)
{
  StateChunk fresh;
  if (!WriteState(fresh))
    return false;
  slot.mInitialized = true;
  SetSlotName(slot, name);
  slot.mChunk = std::move(fresh);
  return true;
}

const char* IPluginBase::GetPresetName(int index) const
{
  const PresetSlot* slot = mPresets.Get(index);
  return slot ? slot->mName : "";
}

bool IPluginBase::RecallPreset(int index)
{
  PresetSlot* slot = mPresets.Get(index);
  if (!slot)
    return false;
  if (slot->mInitialized)
  {
    if (ReadState(slot->mChunk, 0) < 1)
      return false;
  }
  else
  {
    // The count includes this slot under its old name, so numbers keep
    // rising even when a slot was given a "user preset" name by hand.
    int userPresets = 0;
    for (int i = 0; i < NPresets(); ++i)
      if (std::strstr(mPresets.Get(i)->mName, kUserPresetText))
        ++userPresets;
    GrowString name;
    name.PrintF(PresetSlot::kNameSize, "%s %d", kUserPresetText, userPresets + 1);
    // A state that cannot be written leaves the slot empty rather than
    // initialised with a partial chunk that no recall could read.
    if (!StoreCurrentInSlot(*slot, name.Get()))
      return false;
  }
  mCurrentPresetIdx = index;
  OnCurrentPresetChanged();
  AfterStateLoaded();
  return true;
}

bool IPluginBase::RecallPresetByName(const char* name)
{
  if (!name || !*name)
    return false;
  for (int i = 0; i < NPresets(); ++i)
    if (std::strcmp(mPresets.Get(i)->mName, name) == 0)
      return RecallPreset(i);
  return false;
}

void IPluginBase::StoreCurrentAsPresets(const char* name, int count)
{
  for (int n = 0; n < count; ++n)
  {
    PresetSlot* slot = FirstEmptyPresetSlot();
    if (!slot || !StoreCurrentInSlot(*slot, name ? name : "Empty"))
      return;
  }
}

void IPluginBase::FillEmptyPresetSlots()
{
  for (int n = 0; n < NPresets(); ++n)
  {
    PresetSlot* slot = FirstEmptyPresetSlot();
    if (!slot || !StoreCurrentInSlot(*slot, "Empty"))
      return;
  }
}

void IPluginBase::PruneEmptyPresetSlots()
{
  const int n = NPresets();
  // The kept slots are re-added into the list's own block, which never has
  // to grow for fewer items.
  std::unique_ptr<PresetSlot*[]> kept(new (std::nothrow) PresetSlot*[n > 0 ? n : 1]);
  if (!kept)
    return;
  int nKept = 0;
  for (int i = 0; i < n; ++i)
  {
    PresetSlot* slot = mPresets.Get(i);
    if (slot->mInitialized)
      kept[nKept++] = slot;
    else
      delete slot;
  }
  mPresets.Clear(false);
  for (int i = 0; i < nKept; ++i)
    mPresets.Add(kept[i]);
}

void IPluginBase::UpdateCurrentPreset(const char* name)
{
  PresetSlot* slot = CurrentPresetSlot();
  if (!slot)
    return;
  StateChunk fresh;
  if (!WriteState(fresh))
    return;
  slot->mChunk = std::move(fresh);
  if (name && *name)
    SetSlotName(*slot, name);
}

// --- Preset bank ---------------------------------------------------------------

bool IPluginBase::WritePresetBank(StateChunk& chunk)
{
  const int startSize = chunk.GetSize();
  for (int i = 0; i < NPresets(); ++i)
  {
    const PresetSlot* slot = mPresets.Get(i);
    const int nameLen = static_cast<int>(strnlen(slot->mName, sizeof slot->mName - 1));
    uint8_t lenBytes[4];
    PutLE32(lenBytes, static_cast<uint32_t>(nameLen));
    const uint8_t flag = slot->mInitialized ? 1 : 0;
    bool ok = chunk.Append(lenBytes, 4) && chunk.Append(slot->mName, nameLen) && chunk.Append(&flag, 1);
    if (ok && slot->mInitialized)
      ok = chunk.Append(slot->mChunk.Get(), slot->mChunk.GetSize());
    if (!ok)
    {
      chunk.SetSize(startSize);
      return false;
    }
  }
  return true;
}

namespace
{
struct StagedSlot
{
  char name[PresetSlot::kNameSize] = {};
  bool initialized = false;
  StateChunk chunk;
};
} // namespace

int IPluginBase::ReadPresetBank(const StateChunk& chunk, int startPos)
{
  if (startPos < 0)
  {
    RecallPreset(mCurrentPresetIdx);
    return startPos;
  }
  const int64_t size = chunk.GetSize();
  const uint8_t* bytes = chunk.Bytes();
  const int nSlots = NPresets();

  // Reading a state applies it, so the live state is kept to be put back
  // when the bank turns out to be malformed further on.
  StateChunk live;
  if (!WriteState(live))
    return -1;
  std::unique_ptr<StagedSlot[]> staged(new (std::nothrow) StagedSlot[nSlots > 0 ? nSlots : 1]);
  if (!staged)
    return -1;

  int64_t pos = startPos;
  int nRead = 0;
  bool ok = pos <= size;
  bool applied = false;
  for (; ok && nRead < nSlots; ++nRead)
  {
    if (pos == size)
      break; // the bank holds fewer slots than this plug-in
    StagedSlot& s = staged[nRead];
    if (size - pos < 4)
    {
      ok = false;
      break;
    }
    const int32_t nameLen = GetLE32Signed(bytes + pos);
    pos += 4;
    if (nameLen < 0 || nameLen > size - pos)
    {
      ok = false;
      break;
    }
    const char* nameBytes = reinterpret_cast<const char*>(bytes + pos);
    const void* nul = std::memchr(nameBytes, 0, static_cast<size_t>(nameLen));
    const size_t textLen =
        nul ? static_cast<size_t>(static_cast<const char*>(nul) - nameBytes) : size_t(nameLen);
    const size_t keep = Utf8CutLength(nameBytes, textLen, sizeof s.name - 1);
    std::memcpy(s.name, nameBytes, keep);
    s.name[keep] = '\0';
    pos += nameLen;

    if (pos >= size || bytes[pos] > 1)
    {
      ok = false;
      break;
    }
    s.initialized = bytes[pos++] == 1;
    if (!s.initialized)
      continue;
    applied = true;
    const int end = ReadState(chunk, static_cast<int>(pos));
    // The end must lie inside the data: a state reader is trusted with the
    // chunk, not with the position it hands back.
    if (end < 1 || end < pos || end > size || !WriteState(s.chunk))
    {
      ok = false;
      break;
    }
    pos = end;
  }

  if (!ok)
  {
    if (applied)
      ReadState(live, 0);
    return -1;
  }
  for (int i = 0; i < nRead; ++i)
  {
    PresetSlot* slot = mPresets.Get(i);
    if (!slot)
      break;
    std::memcpy(slot->mName, staged[i].name, sizeof slot->mName);
    slot->mInitialized = staged[i].initialized;
    slot->mChunk = std::move(staged[i].chunk); // empty for an empty slot
  }
  RecallPreset(mCurrentPresetIdx);
  return static_cast<int>(pos);
}

// --- Preset makers -------------------------------------------------------------

void IPluginBase::MakePreset(const char* name, ...)
{
  PresetSlot* slot = FirstEmptyPresetSlot();
  if (!slot)
    return;
  StateChunk fresh;
  va_list args;
  va_start(args, name);
  bool ok = true;
  for (int i = 0; i < NParams(); ++i)
    ok = AppendDoubleLE(fresh, NextArgValue(*GetParam(i), args)) && ok;
  va_end(args);
  if (!ok)
    return;
  slot->mInitialized = true;
  SetSlotName(*slot, name);
  slot->mChunk = std::move(fresh);
}

void IPluginBase::MakePresetFromNamedParams(const char* name, int nNamed, ...)
{
  PresetSlot* slot = FirstEmptyPresetSlot();
  if (!slot)
    return;
  const int n = NParams();
  GrowBuffer table(4096);
  table.SetSize(n * 8);
  if (table.GetSize() != n * 8)
    return;
  double* values = static_cast<double*>(table.Get());
  for (int i = 0; i < n; ++i)
    values[i] = kNotGivenMark;

  va_list args;
  va_start(args, nNamed);
  for (int k = 0; k < nNamed; ++k)
  {
    const int paramIdx = va_arg(args, int);
    // Without a parameter there is no type to read the value by, so the
    // pairs after it cannot be told apart: stop here.
    if (paramIdx < 0 || paramIdx >= n)
      break;
    values[paramIdx] = NextArgValue(*GetParam(paramIdx), args);
  }
  va_end(args);

  StateChunk fresh;
  for (int i = 0; i < n; ++i)
    if (!AppendDoubleLE(fresh, values[i] == kNotGivenMark ? GetParam(i)->Value() : values[i]))
      return;
  slot->mInitialized = true;
  SetSlotName(*slot, name);
  slot->mChunk = std::move(fresh);
}

void IPluginBase::MakePresetFromStateChunk(const char* name, const StateChunk& chunk)
{
  PresetSlot* slot = FirstEmptyPresetSlot();
  if (!slot)
    return;
  StateChunk fresh;
  if (!fresh.Append(chunk.Get(), chunk.GetSize()))
    return;
  slot->mInitialized = true;
  SetSlotName(*slot, name);
  slot->mChunk = std::move(fresh);
}

void IPluginBase::MakePresetFromBlob(const char* name, const char* base64Text, int size)
{
  PresetSlot* slot = FirstEmptyPresetSlot();
  if (!slot)
    return;
  StateChunk fresh;
  if (size > 0)
  {
    fresh.SetSize(size);
    if (fresh.GetSize() != size)
      return;
    std::memset(fresh.Get(), 0, static_cast<size_t>(size));
    Base64Decode(base64Text ? base64Text : "", fresh.Bytes(), size);
  }
  slot->mInitialized = true;
  SetSlotName(*slot, name);
  slot->mChunk = std::move(fresh);
}

// --- Source writers --------------------------------------------------------------

bool IPluginBase::WriteMakePresetSource(const char* path)
{
  const PresetSlot* slot = CurrentPresetSlot();
  GrowString text;
  text.Set("MakePreset(\"");
  AppendCStringLiteralBody(text, slot ? slot->mName : "");
  text.Append("\"");
  for (int i = 0; i < NParams(); ++i)
  {
    text.Append(", ");
    AppendValueText(text, *GetParam(i));
  }
  text.Append(");\n");
  return AppendTextToFile(path, text);
}

bool IPluginBase::WriteNamedParamsPresetSource(const char* path, const char* const* paramIdentifiers)
{
  if (!paramIdentifiers)
    return false;
  const PresetSlot* slot = CurrentPresetSlot();
  GrowString text;
  text.Set("  MakePresetFromNamedParams(\"");
  AppendCStringLiteralBody(text, slot ? slot->mName : "");
  text.AppendPrintF(32, "\", %d", NParams());
  for (int i = 0; i < NParams(); ++i)
  {
    text.Append(",\n    ");
    if (paramIdentifiers[i])
      text.Append(paramIdentifiers[i]);
    else
      text.AppendPrintF(16, "%d", i);
    text.Append(", ");
    AppendValueText(text, *GetParam(i));
  }
  text.Append(");\n");
  return AppendTextToFile(path, text);
}

bool IPluginBase::WriteBlobPresetSource(const char* path)
{
  const PresetSlot* slot = CurrentPresetSlot();
  if (!slot)
    return false;
  const int size = slot->mChunk.GetSize();
  // The text buffer is sized from the chunk (4 characters per 3 bytes and
  // the NUL); 0 means the text would not fit an int.
  const int textSize = Base64EncodedSize(size);
  if (textSize <= 0)
    return false;
  GrowBuffer encoded(4096);
  encoded.SetSize(textSize);
  if (encoded.GetSize() != textSize)
    return false;
  Base64Encode(slot->mChunk.Bytes(), static_cast<char*>(encoded.Get()), size);

  GrowString text;
  text.Set("MakePresetFromBlob(\"");
  AppendCStringLiteralBody(text, slot->mName);
  text.Append("\", \"");
  text.Append(static_cast<const char*>(encoded.Get()));
  text.AppendPrintF(32, "\", %i);\n", size);
  // A text that could not grow would write a call cut short.
  if (text.GetLength() < textSize + 24)
    return false;
  return AppendTextToFile(path, text);
}

} // namespace iplug
