#pragma once
// What a WAV (RIFF, RIFX, RF64, BW64) or AIFF (also AIFC) header says of
// its samples: where they start, the length its size fields give or that
// they hold a placeholder, and the chunks that give their format. The
// header is read in order, each chunk that says nothing of the samples read
// past whatever its size, so a stream's header is read as it comes. And
// what follows the samples where the header ends them: chunks, a chunk its
// form's size counts, or a second stream joined on (a WAV, AIFF or FLAC).
// [main thread]
#include <cstdint>
#include <string>

namespace vzrender
{

class InputBytes;

// Whether a length in a 32-bit header field is one a tool writes when it
// cannot know the length (writing into a pipe): 0, or a size at the top of
// the field's signed or unsigned range. sox writes 0x7ffff000 less its
// header into a WAV and 0x7f000000 into an AIFF, others all ones; the band
// of 32 MiB under 2 and 4 GiB takes those with their frame rounding.
bool IsPlaceholderSize(uint64_t bytes);

// The top of a 32-bit size field as IsPlaceholderSize sees it: 4 GiB until
// SetSizeFieldTop moves it, and the two bands with it (each 1/128 of it,
// under the top and under its half), so tests can try placeholders with
// small streams.
constexpr uint64_t kSizeFieldTop = uint64_t(1) << 32;
void SetSizeFieldTop(uint64_t bytes);
uint64_t SizeFieldTop();

// What a WAV or AIFF header says of its samples.
struct HeaderLength
{
  // The "data" chunk's size over the frame size (an RF64's from its
  // "ds64"), or the "COMM" chunk's frame count; -1 when the header does not
  // say (another container, or a placeholder).
  int64_t frames = -1;
  // Where the samples start (in the "data" chunk's body, or the "SSND"
  // chunk's after its offset); -1 when the header has none.
  int64_t samplesAt = -1;
  // Where the samples end by their size field (not before samplesAt), and
  // where a chunk after them would start (after a pad byte when the size
  // is odd).
  int64_t samplesEnd = -1;
  int64_t nextChunkAt = -1;
  // Whether that size is a placeholder: the samples go on to the input's
  // end, unless chunks end it there (ChunksToTheEnd). A size in one of the
  // bands under 2 and 4 GiB is one unless the form confirms it: the form's
  // size declares chunks after the samples (formCountsMore), and a chunk it
  // counts starts where they end (SamplesEndAt, when the input reaches
  // it). A form that ends before their end confirms nothing, also where it
  // is the file's own size; nor does one that counts more where no chunk
  // starts there (more samples: sox's placeholder in a file whose form size
  // was set to the file's).
  bool placeholder = false;
  // The placeholder is a size in a band (not 0 or all ones): samplesEnd is
  // the length it gives, which the samples may go past.
  bool lengthInBand = false;
  // That size's form counts more after the samples: the length is the
  // header's (frames) unless what follows it is no chunk of the form.
  bool formCountsMore = false;
  // An AIFF's "SSND" size that gives fewer bytes than its "COMM" frame
  // count, where the form's size ends with the count's samples: the two
  // agree, and samplesEnd is the count's. -1 otherwise.
  int64_t shortSizeBytes = -1;
  // The bytes of samples the samples' 32-bit size field gives, where that
  // size may have wrapped past the field's top (a tool that writes it in 32
  // bits leaves it so past 4 GiB): the samples are then longer by whole
  // multiples of the top. A frame count (an AIFF's "COMM", a WAV's "fact")
  // whose bytes pass it by such a multiple shows it (samplesEnd is then the
  // count's); else the input's length does (wrapStep). -1 for a placeholder
  // or an RF64's 64-bit size.
  int64_t sizeFieldBytes = -1;
  // The size field's top, where samples no count shows to be longer may go
  // on past samplesEnd by whole multiples of it; 0 where they may not.
  int64_t wrapStep = 0;
  // Where the form ends by its size (an RF64's from its "ds64"); -1 where
  // the size gives none (0, all ones).
  int64_t formEnd = -1;
  // Whether the size fields are big-endian (AIFF, RIFX).
  bool bigEndian = false;
  // The sample rate its format chunk gives ("fmt ", "COMM"); 0 where none
  // does.
  int rateHz = 0;
  // A WAV's block align: the bytes of a frame its "fmt " chunk gives; -1
  // for an AIFF, which gives none.
  int64_t blockAlign = -1;
  // The samples come before the chunk that gives their format (an AIFF's
  // "COMM" after its "SSND"): a stream cannot be read so as it comes.
  bool formatAfterSamples = false;
  // A header of the same form that gives the same format and holds no
  // samples: the form, its format chunks as they are ("fmt ", or "FVER"
  // and "COMM"), and an empty "data" or "SSND" chunk. libsndfile reads it
  // to tell the sample format. Empty when the input is no WAV or AIFF, or
  // its header has no format chunk.
  std::string formatOnly;
  // The bytes read so far less the chunks read past: the form, the format
  // chunks, and the header of the samples' chunk.
  std::string kept;
  // What makes the header damaged, in the renderer's words after "is
  // damaged: " (samples that lie wholly outside their chunk or the input);
  // empty for a header that is not.
  std::string damage;
};

// Reads a WAV or AIFF header from the start of `in` to the first byte of
// its samples, and leaves `in` there. A file whose samples come before
// their format is read on to the format and goes back to the samples; a
// stream stops at the samples with `formatAfterSamples`. A header that ends
// before its samples (or is no WAV or AIFF) gives samplesAt -1; one whose
// samples lie past the end of their chunk or of the input gives `damage`.
HeaderLength ReadHeader(InputBytes& in);

// The most of a stream read ahead to tell whether chunks follow a
// placeholder's end: chunks after the samples (a "LIST", an "id3 " with
// its pictures) are rarely more.
constexpr int64_t kLargestTrailingChunks = int64_t(16) << 20;

// A second stream after the first one's end (two files joined with `cat`):
// a WAV (RIFF, RIFX, RF64, BW64), an AIFF (FORM) or a FLAC (behind ID3v2
// tags or not), as its own header gives it.
struct JoinedStream
{
  const char* kind = nullptr; // "WAV", "AIFF" or "FLAC"; null: none
  // The frames its header gives, and its rate; -1 and 0 where it gives
  // none (a placeholder, a header cut short).
  int64_t frames = -1;
  int rateHz = 0;
  // Where it follows the first stream, in that stream's frames (set by the
  // first stream's reader); -1 until then.
  int64_t fromFrame = -1;
};

// Whether `first`, four bytes, may open a stream ReadJoinedStream reads.
bool MayOpenStream(const unsigned char* first);

// Whether a WAV, AIFF or FLAC stream starts at `in`'s position: then its
// header is read into `joined`, and `in` stands somewhere in it; else `in`
// stands where it was (a stream's bytes given back). ID3v2 tags before a
// FLAC are read past: in a stream, up to kLargestTrailingChunks of them.
bool ReadJoinedStream(InputBytes& in, JoinedStream& joined);

// Whether what follows in `in`, after `padBytes` bytes, is chunks that end
// the input, up to kLargestTrailingChunks in all, or a second stream after
// them or at once (ReadJoinedStream, into `joined`; a stream is then read
// past it to its end): then a placeholder's length was the true one, and
// the samples end where it says. Every byte read is in `held` (for the
// caller to give back as samples when it is not).
bool ChunksToTheEnd(InputBytes& in, bool bigEndian, int64_t padBytes, std::string& held,
                    JoinedStream& joined);

// The places where the samples of a header may end, each looked at when
// the input reaches it (a stream's as it comes, a file's when it opens):
// the end the header gives them (place 0), and after it, for a size that
// may have wrapped, each whole multiple of the size field's top on.
struct SamplesEnds
{
  int64_t first = -1; // the header's end of the samples; -1: none to look at
  int64_t step = 0;   // HeaderLength::wrapStep
  int64_t padBytes = 0;
  int64_t formEnd = -1; // -1 behind a placeholder the form cannot confirm
  bool placeholder = false;
  bool bigEndian = false;

  // The input position of place `k`; -1 when there is none.
  int64_t At(int64_t k) const { return first >= 0 && (k == 0 || step > 0) ? first + k * step : -1; }
};
SamplesEnds EndsOf(const HeaderLength& header);

// Whether the samples end at place `k` of `ends`, `in` standing there: the
// input ends there, or chunks follow to its end, or a second stream follows
// (ChunksToTheEnd, into `joined`), or (a size, or a placeholder in a band
// whose form counts more) a chunk the form's size counts starts there.
// Every byte read is in `held`, for the caller to give back as samples
// when they go on.
bool SamplesEndAt(InputBytes& in, const SamplesEnds& ends, int64_t k, std::string& held,
                  JoinedStream& joined);

} // namespace vzrender
