#include "ContainerHeader.h"

#include "ByteOrder.h"
#include "FlacStream.h"
#include "InputBytes.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace vzrender
{
namespace
{

std::atomic<uint64_t> gSizeFieldTop{kSizeFieldTop};

// The largest chunk read whole while a header is read: a format chunk is
// some tens of bytes.
constexpr uint32_t kLargestFormatChunk = uint32_t(1) << 16;

uint32_t Field32(const unsigned char* p, bool bigEndian)
{
  return bigEndian ? BigEndian32(p) : LittleEndian32(p);
}
uint16_t Field16(const unsigned char* p, bool bigEndian)
{
  return bigEndian ? BigEndian16(p) : LittleEndian16(p);
}
void PutField32(std::string& bytes, size_t at, uint32_t v, bool bigEndian)
{
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
}

// Four printable ASCII characters, as every chunk's name is.
bool IsChunkName(const unsigned char* p)
{
  return std::all_of(p, p + 4, [](unsigned char c) { return c >= 0x20 && c <= 0x7e; });
}

std::string Text(const unsigned char* p, size_t count)
{
  return std::string(reinterpret_cast<const char*>(p), count);
}

// Whether the 12 bytes `head` open a WAV (of any of its forms), or an AIFF.
bool IsRiff(const unsigned char* head)
{
  const std::string form = Text(head, 4);
  return (form == "RIFF" || form == "RIFX" || form == "RF64" || form == "BW64") &&
         Text(head + 8, 4) == "WAVE";
}
bool IsAiff(const unsigned char* head)
{
  const std::string kind = Text(head + 8, 4);
  return Text(head, 4) == "FORM" && (kind == "AIFF" || kind == "AIFC");
}

// The rate an AIFF's "COMM" chunk gives as an 80-bit float at `p`; 0 for
// none that is a whole rate a frame count can be timed by.
int ExtendedRate(const unsigned char* p)
{
  const int exponent = (int(p[0] & 0x7f) << 8 | p[1]) - 16383;
  if ((p[0] & 0x80) != 0 || exponent < 0 || exponent > 30)
    return 0;
  const uint64_t mantissa = uint64_t(BigEndian32(p + 2)) << 32 | BigEndian32(p + 6);
  return static_cast<int>(mantissa >> (63 - exponent));
}

// A header damaged so: an AIFF's "SSND" offset that puts the samples at
// `samplesAt`, past `endAt`, the end of `what`.
HeaderLength SamplesOutside(int64_t samplesAt, const char* what, int64_t endAt)
{
  HeaderLength h;
  h.damage = "its \"SSND\" chunk's offset puts its samples at byte " + std::to_string(samplesAt) +
             ", past the end of " + what + " (byte " + std::to_string(endAt) + ")";
  return h;
}

} // namespace

bool IsPlaceholderSize(uint64_t bytes)
{
  const uint64_t top = gSizeFieldTop.load(std::memory_order_relaxed);
  const uint64_t band = top / 128; // 32 MiB under 4 GiB
  return bytes == 0 || (bytes >= top / 2 - band && bytes < top / 2) || bytes >= top - band;
}

void SetSizeFieldTop(uint64_t bytes)
{
  gSizeFieldTop.store(bytes, std::memory_order_relaxed);
}

uint64_t SizeFieldTop()
{
  return gSizeFieldTop.load(std::memory_order_relaxed);
}

HeaderLength ReadHeader(InputBytes& in)
{
  HeaderLength h;
  unsigned char head[12];
  if (in.Read(head, sizeof head) != static_cast<int64_t>(sizeof head))
    return h;
  const std::string form = Text(head, 4);
  const std::string kind = Text(head + 8, 4);
  const bool riff = IsRiff(head);
  const bool aiff = IsAiff(head);
  if (!riff && !aiff)
    return h;
  // RF64 and BW64 give their sizes in a "ds64" chunk when the 32-bit ones
  // hold all ones.
  const bool sizesInDs64 = form == "RF64" || form == "BW64";
  const bool big = aiff || form == "RIFX";
  h.bigEndian = big;
  h.kept = Text(head, sizeof head);
  const uint32_t formSize = Field32(head + 4, big);
  std::string formatChunks;
  uint64_t ds64FormBytes = 0;
  uint64_t ds64DataBytes = 0;
  uint64_t sampleBytes = 0;
  int64_t fieldBytes = 0; // what the samples' 32-bit size field gives (an AIFF's less its offset)
  bool wideSize = false;  // the samples' size is an RF64's 64-bit one
  unsigned blockAlign = 0;
  int64_t commFrames = -1;
  int64_t commFrameBytes = 0;
  bool commFramesPlaceholder = false;
  int64_t factFrames = -1;
  bool formatSeen = false;
  for (;;)
  {
    unsigned char chunk[8];
    if (in.Read(chunk, sizeof chunk) != static_cast<int64_t>(sizeof chunk))
      break;
    const std::string id = Text(chunk, 4);
    const uint32_t size = Field32(chunk + 4, big);
    const int64_t bodyAt = in.Position();
    const int64_t padded = static_cast<int64_t>(size) + static_cast<int64_t>(size & 1);
    if ((riff ? id == "data" : id == "SSND") && h.samplesAt < 0)
    {
      h.kept += Text(chunk, sizeof chunk);
      int64_t nextAt = bodyAt + padded;
      // Whether the size field gives a length at all: 0 and all ones give
      // none, nor does an RF64's "ds64".
      bool lengthGiven = size != 0 && size != 0xFFFFFFFFu;
      if (riff)
      {
        // RF64's sizes are 64-bit: only none or all ones stand for no
        // length there.
        const bool inDs64 = size == 0xFFFFFFFFu && sizesInDs64;
        sampleBytes = inDs64 ? ds64DataBytes : size;
        fieldBytes = size;
        wideSize = inDs64;
        h.placeholder =
            inDs64 ? sampleBytes == 0 || sampleBytes == ~uint64_t(0) : IsPlaceholderSize(sampleBytes);
        h.samplesAt = bodyAt;
        const int64_t bytes = static_cast<int64_t>(std::min<uint64_t>(sampleBytes, uint64_t(1) << 62));
        h.samplesEnd = bodyAt + bytes;
        nextAt = h.samplesEnd + (bytes & 1);
        h.nextChunkAt = nextAt;
      }
      else
      {
        // Its body opens with the offset of the samples and a block size.
        unsigned char offsets[8];
        if (in.Read(offsets, sizeof offsets) != static_cast<int64_t>(sizeof offsets))
          break;
        h.kept += Text(offsets, sizeof offsets);
        const uint32_t offset = BigEndian32(offsets);
        // An offset past the chunk's end, as its size gives it, leaves no
        // sample in the chunk: the header is damaged, whatever follows.
        if (lengthGiven && static_cast<int64_t>(size) < 8 + static_cast<int64_t>(offset))
          return SamplesOutside(bodyAt + 8 + offset, "that chunk", bodyAt + size);
        const int64_t bytes = static_cast<int64_t>(size) - 8 - static_cast<int64_t>(offset);
        fieldBytes = bytes;
        h.placeholder = IsPlaceholderSize(static_cast<uint64_t>(std::max<int64_t>(bytes, 0)));
        lengthGiven = lengthGiven && bytes > 0;
        h.samplesAt = bodyAt + 8 + offset;
        h.samplesEnd = std::max(h.samplesAt, bodyAt + static_cast<int64_t>(size));
        h.nextChunkAt = std::max(h.samplesEnd, nextAt);
      }
      // A size in the band under 2 or 4 GiB is the true one where the form
      // says so: its size declares chunks after the samples, and one starts
      // where they end (SamplesEndAt, when the input gets there). Tools
      // writing into a pipe give a form that ends with the samples, or a
      // placeholder of its own. A form that ends before the samples do
      // confirms nothing, also where it is the file's own size; one that
      // counts more where more samples follow (the form's size set to the
      // file's after a tool wrote past its placeholder) neither: a file and
      // a stream of the same bytes read alike.
      const bool formInDs64 = sizesInDs64 && formSize == 0xFFFFFFFFu;
      const uint64_t formEnd = 8 + (formInDs64 ? ds64FormBytes : formSize);
      if (formInDs64 ? ds64FormBytes != 0 && ds64FormBytes != ~uint64_t(0)
                     : formSize != 0 && formSize != 0xFFFFFFFFu)
        h.formEnd = static_cast<int64_t>(std::min<uint64_t>(formEnd, uint64_t(1) << 62));
      if (h.placeholder && lengthGiven)
      {
        // (A form size of 0 ends before the samples, declaring nothing.)
        h.formCountsMore =
            (formInDs64 || formSize != 0xFFFFFFFFu) && formEnd > static_cast<uint64_t>(h.nextChunkAt);
        h.lengthInBand = true;
      }
      if (formatSeen)
      {
        in.Skip(h.samplesAt - in.Position()); // an AIFF's offset
        break;
      }
      if (in.IsStream())
      {
        h.formatAfterSamples = true;
        return h;
      }
      if (in.Skip(nextAt - in.Position()) < 0)
        break;
      continue;
    }
    // (A WAV's "fact" gives its frame count.)
    const bool format = riff ? id == "fmt " || id == "ds64" || id == "fact" : id == "COMM" || id == "FVER";
    if (format && size <= kLargestFormatChunk)
    {
      std::string body(static_cast<size_t>(padded), '\0');
      const int64_t got = in.Read(&body[0], padded);
      if (got < static_cast<int64_t>(size))
        break;
      body.resize(static_cast<size_t>(padded), '\0'); // a last pad byte may be missing
      const auto* b = reinterpret_cast<const unsigned char*>(body.data());
      if (id == "fmt " && size >= 14)
      {
        blockAlign = Field16(b + 12, big);
        h.rateHz = static_cast<int>(std::min<uint32_t>(Field32(b + 4, big), INT32_MAX));
        formatSeen = true;
      }
      if (id == "ds64" && size >= 16)
      {
        ds64FormBytes = LittleEndian64(b);
        ds64DataBytes = LittleEndian64(b + 8);
      }
      if (id == "fact" && size >= 4)
        factFrames = Field32(b, big);
      if (id == "COMM" && size >= 8)
      {
        const uint32_t frames = BigEndian32(b + 2);
        const uint64_t frameBytes = uint64_t(BigEndian16(b)) * ((BigEndian16(b + 6) + 7u) / 8u);
        commFrames = frameBytes != 0 ? int64_t(frames) : -1;
        commFrameBytes = static_cast<int64_t>(frameBytes);
        // A count whose bytes pass the top of a size field is no size a
        // tool writes for a length it cannot know: all ones is.
        const uint64_t bytes = frames * frameBytes;
        commFramesPlaceholder = frames == 0xFFFFFFFFu || (bytes < SizeFieldTop() && IsPlaceholderSize(bytes));
        h.rateHz = size >= 18 ? ExtendedRate(b + 8) : 0;
        formatSeen = true;
      }
      h.kept += Text(chunk, sizeof chunk) + body;
      if (id != "ds64" && id != "fact")
        formatChunks += Text(chunk, sizeof chunk) + body;
      continue;
    }
    // A chunk's last pad byte may be missing at the end.
    if (in.Skip(padded) < static_cast<int64_t>(size))
      break;
  }
  // Samples that start past the input's end (an AIFF's offset passing it;
  // a stream's skip to them ended there) lie wholly outside it.
  if (h.samplesAt >= 0 && formatSeen && in.Error() == 0)
  {
    const int64_t inputEnd = in.IsStream() ? in.Position() : in.Length();
    if (h.samplesAt > inputEnd)
      return SamplesOutside(h.samplesAt, "the input", inputEnd);
  }
  // The header ended before its samples (or, in a file, before their
  // format).
  if (h.samplesAt < 0 || !formatSeen || (in.Position() != h.samplesAt && !in.SeekTo(h.samplesAt)))
    return HeaderLength();
  // A size field the samples may have outgrown: a frame count whose bytes
  // pass it by whole multiples of the field's top shows that it wrapped
  // (as a tool writing it in 32 bits leaves it past 4 GiB), and gives the
  // samples' end; with no such count, the input's length may show it.
  const int64_t countFrames = aiff ? commFrames : factFrames;
  const int64_t countFrameBytes = aiff ? commFrameBytes : static_cast<int64_t>(blockAlign);
  const int64_t top = static_cast<int64_t>(SizeFieldTop());
  bool wrapCounted = false;
  if (!wideSize && countFrames > 0 && countFrameBytes > 0 && top > 0)
  {
    const int64_t countBytes = countFrames * countFrameBytes;
    wrapCounted = countBytes > fieldBytes && (countBytes - fieldBytes) % top == 0;
    if (wrapCounted)
    {
      // The chunk's pad byte, if any, is the field's: the top is even.
      h.nextChunkAt = h.samplesAt + countBytes + (h.nextChunkAt - h.samplesEnd);
      h.samplesEnd = h.samplesAt + countBytes;
      h.placeholder = false;
      h.lengthInBand = false;
      h.formCountsMore = false;
      sampleBytes = static_cast<uint64_t>(countBytes);
    }
  }
  // An AIFF's "SSND" size that gives fewer bytes than its "COMM" count,
  // where the form's size ends with the count's samples (and their pad
  // byte): the count and the form agree, and the samples end where they
  // say.
  if (aiff && !wrapCounted && !h.placeholder && countFrames > 0 && countFrameBytes > 0 && h.formEnd >= 0)
  {
    const int64_t countBytes = countFrames * countFrameBytes;
    const int64_t countEnd = h.samplesAt + countBytes;
    if (countBytes > fieldBytes && h.formEnd == countEnd + (countBytes & 1))
    {
      h.shortSizeBytes = fieldBytes;
      h.samplesEnd = countEnd;
      h.nextChunkAt = countEnd + (countBytes & 1);
    }
  }
  if (!wideSize && !h.placeholder && h.shortSizeBytes < 0)
  {
    h.sizeFieldBytes = std::max<int64_t>(fieldBytes, 0);
    h.wrapStep = wrapCounted ? 0 : top;
  }
  h.blockAlign = riff ? static_cast<int64_t>(blockAlign) : -1;
  if (riff && blockAlign != 0 && (!h.placeholder || h.formCountsMore))
    h.frames = static_cast<int64_t>(sampleBytes / blockAlign);
  if (aiff)
    h.frames = wrapCounted || !commFramesPlaceholder || h.formCountsMore ? commFrames : -1;
  h.formatOnly = (riff ? (big ? "RIFX" : "RIFF") : "FORM") + std::string(4, '\0') + kind + formatChunks;
  h.formatOnly +=
      riff ? std::string("data\0\0\0\0", 8) : std::string("SSND\0\0\0\x08", 8) + std::string(8, '\0');
  PutField32(h.formatOnly, 4, static_cast<uint32_t>(h.formatOnly.size() - 8), big);
  return h;
}

bool MayOpenStream(const unsigned char* first)
{
  const std::string id = Text(first, 4);
  return id == "RIFF" || id == "RIFX" || id == "RF64" || id == "BW64" || id == "FORM" || id == "fLaC" ||
         id.compare(0, 3, "ID3") == 0;
}

bool ReadJoinedStream(InputBytes& in, JoinedStream& joined)
{
  const int64_t start = in.Position();
  std::string held; // a stream's bytes read, given back where no stream starts
  const auto read = [&in, &held](unsigned char* to, int64_t count)
  {
    const int64_t n = in.Read(to, count);
    if (in.IsStream())
      held += Text(to, static_cast<size_t>(std::max<int64_t>(n, 0)));
    return n == count;
  };
  const auto none = [&in, &held, start]
  {
    if (in.IsStream())
      in.PutBack(held);
    else
      in.SeekTo(start);
    return false;
  };
  unsigned char head[12];
  if (!read(head, 4) || !MayOpenStream(head))
    return none();
  // ID3v2 tags before a FLAC: each its 10 bytes, the 7-bit bytes of its
  // size, and 10 more for a footer.
  bool tagged = false;
  while (std::memcmp(head, "ID3", 3) == 0)
  {
    if (!read(head + 4, 6))
      return none();
    const int64_t tag = (int64_t(head[6] & 0x7f) << 21 | int64_t(head[7] & 0x7f) << 14 |
                         int64_t(head[8] & 0x7f) << 7 | int64_t(head[9] & 0x7f)) +
                        ((head[5] & 0x10) ? 10 : 0);
    if (in.IsStream())
    {
      if (static_cast<int64_t>(held.size()) + tag > kLargestTrailingChunks)
        return none();
      std::string body(static_cast<size_t>(tag), '\0');
      if (tag > 0 && !read(reinterpret_cast<unsigned char*>(&body[0]), tag))
        return none();
    }
    else if (in.Skip(tag) != tag)
      return none();
    if (!read(head, 4))
      return none();
    tagged = true;
  }
  if (std::memcmp(head, "fLaC", 4) == 0)
  {
    joined = JoinedStream{"FLAC"};
    // Its STREAMINFO, the first block: a 4-byte block header and 34 bytes.
    unsigned char info[38];
    if (read(info, sizeof info) && (info[0] & 0x7F) == 0 && info[3] == 34)
      FlacStream::ReadStreamInfo(info + 4, joined.frames, joined.rateHz);
    return true;
  }
  if (tagged || !read(head + 4, 8) || !(IsRiff(head) || IsAiff(head)))
    return none();
  // Its header, read from its start.
  if (in.IsStream())
    in.PutBack(held);
  else
    in.SeekTo(start);
  const HeaderLength header = ReadHeader(in);
  joined = JoinedStream{IsAiff(head) ? "AIFF" : "WAV"};
  if (header.rateHz > 0)
  {
    joined.frames = header.frames;
    joined.rateHz = header.rateHz;
  }
  return true;
}

bool ChunksToTheEnd(InputBytes& in, bool bigEndian, int64_t padBytes, std::string& held, JoinedStream& joined)
{
  held.assign(static_cast<size_t>(padBytes), '\0');
  held.resize(static_cast<size_t>(std::max<int64_t>(in.Read(&held[0], padBytes), 0)));
  for (;;)
  {
    // A second stream ends the input's own, and what it holds is left out:
    // a stream is read past it to its end.
    if (ReadJoinedStream(in, joined))
    {
      if (in.IsStream())
        in.Skip(INT64_MAX);
      return true;
    }
    unsigned char chunk[8];
    const int64_t n = in.Read(chunk, sizeof chunk);
    held += Text(chunk, static_cast<size_t>(std::max<int64_t>(n, 0)));
    if (n == 0)
      return true;
    if (n != static_cast<int64_t>(sizeof chunk) || !IsChunkName(chunk))
      return false;
    const uint32_t size = Field32(chunk + 4, bigEndian);
    const int64_t padded = static_cast<int64_t>(size) + static_cast<int64_t>(size & 1);
    const size_t had = held.size();
    if (static_cast<int64_t>(had) + padded > kLargestTrailingChunks)
      return false;
    held.resize(had + static_cast<size_t>(padded));
    const int64_t got = in.Read(&held[had], padded);
    held.resize(had + static_cast<size_t>(std::max<int64_t>(got, 0)));
    // The last chunk's pad byte may be missing.
    if (got != padded)
      return got == static_cast<int64_t>(size);
  }
}

SamplesEnds EndsOf(const HeaderLength& header)
{
  SamplesEnds ends;
  if (header.samplesAt < 0)
    return ends;
  ends.first = header.samplesEnd;
  ends.step = header.wrapStep;
  ends.padBytes = header.nextChunkAt - header.samplesEnd;
  // Only a form that counts more than the samples can count a chunk after
  // them.
  ends.formEnd = header.placeholder && !header.formCountsMore ? -1 : header.formEnd;
  ends.placeholder = header.placeholder;
  ends.bigEndian = header.bigEndian;
  return ends;
}

bool SamplesEndAt(InputBytes& in, const SamplesEnds& ends, int64_t k, std::string& held, JoinedStream& joined)
{
  if (ChunksToTheEnd(in, ends.bigEndian, ends.padBytes, held, joined))
    return true;
  if (ends.formEnd < 0)
    return false;
  // A chunk the form's size counts: its header here, its body within the
  // form (at a place past the first, a form whose size wrapped as often).
  // The header's sizes add up.
  const size_t pad = static_cast<size_t>(ends.padBytes);
  if (held.size() < pad + 8)
    return false;
  const auto* chunk = reinterpret_cast<const unsigned char*>(held.data()) + pad;
  const int64_t shift = k * ends.step;
  const int64_t chunkEnd =
      ends.At(k) + ends.padBytes + 8 + static_cast<int64_t>(Field32(chunk + 4, ends.bigEndian));
  return IsChunkName(chunk) && chunkEnd <= ends.formEnd + shift;
}

} // namespace vzrender
