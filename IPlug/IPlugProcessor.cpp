/*
 * Implements the audio side of the plug-in. It parses the channel I/O layout text into
 * configurations of buses and keeps one ChannelRecord per channel; each record's slot in mInData
 * or mOutData points either at a host buffer or at the channel's own scratch. A host block is
 * first bound into the slots: BindChannelBuffers handles double buffers, and
 * BindFloatChannelBuffers points the slots at scratch and converts the inputs. RunBlock or
 * BypassBlock then calls RenderBlock or the latency delay, splitting the block into pieces no
 * longer than the scratch length set by SetBlockLength whenever a slot is on scratch. For float
 * blocks, the outputs are converted back to float piece by piece. LatencyDelayLine delays bypassed
 * audio by the reported latency.
 */
#include "IPlugProcessor.h"

#include "FloatSample.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace iplug
{
namespace
{
// A bus token: "*" is the wildcard; otherwise the leading decimal integer
// (optional blanks and sign, as "%d" reads it), 0 when there is none.
// Saturates instead of overflowing.
int ReadBusToken(const char* token)
{
  // The wildcard is checked before strtol, which would read "*" as no number. For example, "2"
  // gives 2, " -3x" gives -3 and "abc" gives 0.
  if (std::strcmp(token, "*") == 0)
    return BusRecord::kWildcardChannels;
  char* end = nullptr;
  const long value = std::strtol(token, &end, 10);
  if (end == token)
    return 0;
  // A value beyond the int range, such as "99999999999", becomes INT_MAX.
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// Splits [begin, end) at any run of sep, skipping leading and trailing runs
// (strtok's reading): calls fn(tokenBegin, tokenEnd) for each token, stops
// after maxTokens tokens (0: no limit).
template <class Fn> void ForEachToken(const char* begin, const char* end, char sep, int maxTokens, Fn&& fn)
{
  int count = 0;
  const char* p = begin;
  while (p < end)
  {
    // Runs of separators are skipped, so "--2-" split at '-' yields the single token "2".
    while (p < end && *p == sep)
      ++p;
    if (p >= end)
      break;
    const char* tokenEnd = p;
    while (tokenEnd < end && *tokenEnd != sep)
      ++tokenEnd;
    fn(p, tokenEnd);
    p = tokenEnd;
    // With maxTokens 2, "1-2-3" yields "1" and "2", and the rest is not visited.
    if (maxTokens > 0 && ++count >= maxTokens)
      break;
  }
}

int ClampToInt(int64_t v)
{
  return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// firstChan .. min(firstChan + nChans, count) - 1, with a negative start
// read as 0 so an index from a host can never reach before the records.
bool ChannelRange(int firstChan, int nChans, int count, int& begin, int& end)
{
  begin = std::max(firstChan, 0);
  // The sum is taken in 64 bits so it cannot overflow. For example, firstChan -2, nChans 4 and
  // count 8 give begin 0 and end 2.
  end = static_cast<int>(std::min<int64_t>(int64_t(firstChan) + nChans, count));
  return begin < end;
}

// Output i takes a copy of input i; outputs without an input are silenced.
// Null channel pointers (and a null output array) are skipped.
void CopyInputsOrSilence(double* const* inputs, int nIn, double* const* outputs, int nOut, int nFrames)
{
  if (!outputs)
    return;
  for (int i = 0; i < nOut; ++i)
  {
    double* out = outputs[i];
    // A null input array silences every output.
    const double* in = i < nIn && inputs ? inputs[i] : nullptr;
    if (!out)
      continue;
    if (in)
    {
      // memmove is used because host input and output buffers may overlap; equal pointers need no
      // copy.
      if (in != out)
        std::memmove(out, in, sizeof(double) * static_cast<size_t>(nFrames));
    }
    else
      std::memset(out, 0, sizeof(double) * static_cast<size_t>(nFrames));
  }
}
} // namespace

// --- LatencyDelayLine ------------------------------------------------------------

void LatencyDelayLine::SetLength(int lengthSamples)
{
  // The position restarts at 0 on every resize, so the old history is never read with the new
  // length.
  mPosition = 0;
  // Bytes are counted in 64 bits. For example, 48000 samples on 2 channels need 768000 bytes; a
  // size beyond INT_MAX gives no delay.
  const int64_t bytes =
      int64_t(std::max(lengthSamples, 0)) * std::max(mNInChans, 0) * int64_t(sizeof(double));
  if (lengthSamples <= 0 || bytes > INT_MAX)
  {
    mLength = 0;
    mHistory.SetSize(0);
    return;
  }
  mHistory.SetSize(static_cast<int>(bytes));
  if (mHistory.GetSize() != bytes)
  {
    // Could not grow: no delay rather than a history too short for it.
    mLength = 0;
    mHistory.SetSize(0);
    return;
  }
  if (bytes > 0)
    std::memset(mHistory.Get(), 0, static_cast<size_t>(bytes));
  mLength = lengthSamples;
}

void LatencyDelayLine::Process(double* const* inputs, double* const* outputs, int nFrames) noexcept
{
  if (mLength <= 0 || nFrames <= 0)
    return;
  // Only channels that exist on both sides are delayed; outputs beyond the input count are not
  // written here.
  const int nChans = std::min(mNInChans, mNOutChans);
  double* history = static_cast<double*>(mHistory.Get());
  int endPosition = mPosition;
  // Every channel sees the same positions, so channels can run one after
  // the other; the input sample is read before the output is written, which
  // keeps shared input/output buffers right.
  for (int c = 0; c < nChans; ++c)
  {
    // Channel c's line is the c-th run of mLength doubles in the history.
    double* line = history + int64_t(c) * mLength;
    const double* in = inputs ? inputs[c] : nullptr;
    double* out = outputs ? outputs[c] : nullptr;
    int pos = mPosition;
    for (int s = 0; s < nFrames; ++s)
    {
      const double x = in ? in[s] : 0.0;
      const double delayed = line[pos];
      line[pos] = x;
      if (out)
        out[s] = delayed;
      if (++pos == mLength)
        pos = 0;
    }
    // Every channel ends at the same position. For example, with length 100, position 90 and 20
    // frames, each channel ends at 10.
    endPosition = pos;
  }
  // With no channel to process, the position still advances as if the samples had passed.
  if (nChans <= 0)
    endPosition = static_cast<int>((int64_t(mPosition) + nFrames) % mLength);
  mPosition = endPosition;
}

// --- Construction ------------------------------------------------------------------

IPlugProcessor::IPlugProcessor(const PlugConfig& config)
    : mPlugType(config.plugType), mDoesMidiIn(config.plugDoesMidiIn), mDoesMidiOut(config.plugDoesMidiOut),
      mDoesMPE(config.plugDoesMPE), mLatency(config.latency)
{
  int maxIn = 0, maxOut = 0, maxInBuses = 0, maxOutBuses = 0;
  // Parsing yields the largest total input and output channel counts over all configurations, and
  // these size the slot arrays and the channel records.
  ParseIOLayoutText(config.channelIOStr, mIOConfigs, maxIn, maxOut, maxInBuses, maxOutBuses);

  GrowBuffer* arrays[2] = {&mInData, &mOutData};
  const int totals[2] = {maxIn, maxOut};
  for (int dir = kInput; dir <= kOutput; ++dir)
  {
    // Sized once and zeroed: a render before the first bind sees nulls.
    const int64_t bytes = int64_t(totals[dir]) * int64_t(sizeof(double*));
    // A direction with no channels, or with a size beyond int, keeps an empty array and gets no
    // records.
    if (bytes <= 0 || bytes > INT_MAX)
      continue;
    arrays[dir]->SetSize(static_cast<int>(bytes));
    if (arrays[dir]->GetSize() != bytes)
    {
      arrays[dir]->SetSize(0);
      continue;
    }
    std::memset(arrays[dir]->Get(), 0, static_cast<size_t>(bytes));
    double** slots = static_cast<double**>(arrays[dir]->Get());
    for (int i = 0; i < totals[dir]; ++i)
    {
      // Each record holds the address of its own slot, so binding a buffer writes the pointer
      // straight into the array that DataArray returns.
      ChannelRecord* channel = new (std::nothrow) ChannelRecord(&slots[i]);
      // If an allocation fails, the direction keeps the records made so far, so NChannels can be
      // below the parsed maximum.
      if (!channel)
        break;
      if (!mChannels[dir].Add(channel))
      {
        delete channel;
        break;
      }
    }
  }
}

IPlugProcessor::~IPlugProcessor()
{
  mChannels[kInput].Clear(true);
  mChannels[kOutput].Clear(true);
  mIOConfigs.Clear(true);
  delete mLatencyDelay;
  mLatencyDelay = nullptr;
}

// --- Configurations -------------------------------------------------------------------

int IPlugProcessor::ParseIOLayoutText(const char* text, GrowPtrList<IOConfigRecord>& configs,
                                      int& maxInChannels, int& maxOutChannels, int& maxInBuses,
                                      int& maxOutBuses)
{
  maxInChannels = maxOutChannels = maxInBuses = maxOutBuses = 0;
  if (!text)
    return 0;
  int parsed = 0;
  const char* textEnd = text + std::strlen(text);

  // For example, "1-1 2.2-2" gives two configurations. The second has input buses of 2 and 2
  // channels and one 2-channel output bus, so maxIn becomes 4, maxOut 2 and maxInBuses 2.
  ForEachToken(text, textEnd, ' ', 0,
               [&](const char* configBegin, const char* configEnd)
               {
                 IOConfigRecord* config = new (std::nothrow) IOConfigRecord;
                 if (!config)
                   return;
                 int64_t totals[2] = {0, 0};
                 int buses[2] = {0, 0};
                 int direction = kInput;
                 // The input part, then the output part; anything after them is ignored.
                 ForEachToken(configBegin, configEnd, '-', 2,
                              [&](const char* partBegin, const char* partEnd)
                              {
                                ForEachToken(partBegin, partEnd, '.', 0,
                                             [&](const char* busBegin, const char* busEnd)
                                             {
                                               char token[64];
                                               // A token longer than 63 bytes is cut to fit the
                                               // local buffer before it is read.
                                               const size_t len = std::min<size_t>(size_t(busEnd - busBegin),
                                                                                   sizeof(token) - 1);
                                               std::memcpy(token, busBegin, len);
                                               token[len] = '\0';
                                               const int nChans = ReadBusToken(token);
                                               totals[direction] += nChans;
                                               // A zero-channel token adds nothing and creates no
                                               // bus.
                                               if (nChans == 0)
                                                 return;
                                               BusRecord* bus = new (std::nothrow) BusRecord;
                                               if (!bus)
                                                 return;
                                               bus->mDirection = direction;
                                               bus->mNChans = nChans;
                                               if (!config->mBuses[direction].Add(bus))
                                               {
                                                 delete bus;
                                                 return;
                                               }
                                               ++buses[direction];
                                             });
                                // Once the first part is done, every later bus belongs to the
                                // output side.
                                direction = kOutput;
                              });

                 // Totals are summed in 64 bits and clamped, so many large tokens cannot overflow
                 // int.
                 maxInChannels = std::max(maxInChannels, ClampToInt(totals[kInput]));
                 maxOutChannels = std::max(maxOutChannels, ClampToInt(totals[kOutput]));
                 maxInBuses = std::max(maxInBuses, buses[kInput]);
                 maxOutBuses = std::max(maxOutBuses, buses[kOutput]);
                 // The maxima are updated even when the configuration itself cannot be stored.
                 if (!configs.Add(config))
                 {
                   delete config;
                   return;
                 }
                 ++parsed;
               });
  return parsed;
}

int IPlugProcessor::MaxBusCount(int direction, int* configIdx) const
{
  int maxCount = 0;
  int maxIdx = 0;
  for (int i = 0; i < NIOConfigs(); ++i)
  {
    const int n = GetIOConfig(i)->NBuses(direction);
    // Because the test is >=, the last configuration with the most buses wins. For example, bus
    // counts 2, 3, 3 give 3 at index 2. With no configurations the result is 0 with index 0.
    if (n >= maxCount)
    {
      maxCount = n;
      maxIdx = i;
    }
  }
  if (configIdx)
    *configIdx = maxIdx;
  return maxCount;
}

int IPlugProcessor::FindIOConfig(std::initializer_list<int> inputBusChannels,
                                 std::initializer_list<int> outputBusChannels) const
{
  return FindIOConfig(inputBusChannels.begin(), static_cast<int>(inputBusChannels.size()),
                      outputBusChannels.begin(), static_cast<int>(outputBusChannels.size()));
}

int IPlugProcessor::FindIOConfig(const int* inputBusChannels, int nInputBuses, const int* outputBusChannels,
                                 int nOutputBuses) const
{
  const int* lists[2] = {inputBusChannels, outputBusChannels};
  const int counts[2] = {nInputBuses, nOutputBuses};
  for (int i = 0; i < NIOConfigs(); ++i)
  {
    const IOConfigRecord* config = GetIOConfig(i);
    bool match = true;
    for (int dir = kInput; dir <= kOutput && match; ++dir)
    {
      // A negative bus count is taken as 0 buses.
      if (config->NBuses(dir) != std::max(counts[dir], 0))
      {
        match = false;
        break;
      }
      // Channel counts must match bus by bus, in order. The index of the first configuration that
      // matches on both sides is returned.
      for (int b = 0; b < config->NBuses(dir); ++b)
        if (config->GetBus(dir, b)->mNChans != lists[dir][b])
        {
          match = false;
          break;
        }
    }
    if (match)
      return i;
  }
  return -1;
}

int IPlugProcessor::MaxChannelsOnBus(int direction, int busIdx) const
{
  if (NIOConfigs() == 0)
    return 0;
  // Only configuration 0 is checked for a wildcard; if it has one in this direction, -1 is
  // returned.
  if (GetIOConfig(0)->ContainsWildcard(direction))
    return -1;
  int maxChans = 0;
  for (int i = 0; i < NIOConfigs(); ++i)
    if (const BusRecord* bus = GetIOConfig(i)->GetBus(direction, busIdx))
      maxChans = std::max(maxChans, bus->mNChans);
  return maxChans;
}

bool IPlugProcessor::AcceptsChannelCounts(int nIn, int nOut) const
{
  for (int i = 0; i < NIOConfigs(); ++i)
  {
    const IOConfigRecord* config = GetIOConfig(i);
    // A negative count accepts any total in that direction.
    const bool inOk = nIn < 0 || config->TotalChannels(kInput) == nIn;
    const bool outOk = nOut < 0 || config->TotalChannels(kOutput) == nOut;
    if (inOk && outOk)
      return true;
  }
  return false;
}

int32_t IPlugProcessor::AudioUnitTypeCode() const
{
  switch (mPlugType)
  {
  case 0:
    // Type 0 gets a different code when mDoesMidiIn is set. Unknown types fall back to the type-0
    // code without MIDI.
    return mDoesMidiIn ? FourCC("aumf") : FourCC("aufx");
  case 1:
    return FourCC("aumu");
  case 2:
    return FourCC("aumi");
  case 3:
    return FourCC("augn");
  default:
    return FourCC("aufx");
  }
}

void IPlugProcessor::GetBusLabel(int direction, int busIdx, int nBuses, GrowString& out) const
{
  if (direction == kOutput)
  {
    // Bus numbers are printed as given, so bus 0 of three is "Output 0".
    if (nBuses == 1)
      out.Set("Output");
    else
      out.PrintF(32, "Output %i", busIdx);
    return;
  }
  // Exactly two input buses are named "Main" and "Aux".
  if (nBuses == 2)
    out.Set(busIdx == 0 ? "Main" : "Aux");
  else if (nBuses == 1)
    out.Set("Input");
  else
    out.PrintF(32, "Input %i", busIdx);
}

// --- Hooks ---------------------------------------------------------------------------

void IPlugProcessor::RenderBlock(double** inputs, double** outputs, int nFrames)
{
  // The default render passes audio through: output i copies input i, and extra outputs are
  // silenced.
  if (nFrames > 0)
    CopyInputsOrSilence(inputs, NInChannels(), outputs, NOutChannels(), nFrames);
}

void IPlugProcessor::HandleMidiEvent(const IMidiEvent& event)
{
  EmitMidiEvent(event);
}

bool IPlugProcessor::EmitMidiEvents(std::initializer_list<IMidiEvent> events)
{
  return EmitMidiEvents(events.begin(), static_cast<int>(events.size()));
}

bool IPlugProcessor::EmitMidiEvents(const IMidiEvent* events, int count)
{
  bool all = true;
  // EmitMidiEvent is called first, so one failure does not skip the remaining events. The result
  // is true only when every event was emitted.
  for (int i = 0; i < count; ++i)
    all = EmitMidiEvent(events[i]) && all;
  return all;
}

void IPlugProcessor::SetLatencySamples(int samples)
{
  mLatency = samples;
  // An existing delay line is resized at once; a line created later by CreateLatencyDelay takes
  // its length from mLatency.
  if (mLatencyDelay)
    mLatencyDelay->SetLength(samples);
}

// --- Channels --------------------------------------------------------------------------

int IPlugProcessor::NChannels(int direction) const
{
  return IOConfigRecord::ValidDirection(direction) ? mChannels[direction].GetSize() : 0;
}

ChannelRecord* IPlugProcessor::GetChannel(int direction, int idx) const
{
  return IOConfigRecord::ValidDirection(direction) ? mChannels[direction].Get(idx) : nullptr;
}

int IPlugProcessor::CountConnectedChannels(int direction) const
{
  int n = 0;
  for (int i = 0; i < NChannels(direction); ++i)
    n += GetChannel(direction, i)->mConnected ? 1 : 0;
  return n;
}

bool IPlugProcessor::IsChannelConnected(int direction, int idx) const
{
  const ChannelRecord* channel = GetChannel(direction, idx);
  return channel && channel->mConnected;
}

void IPlugProcessor::FormatChannelLabel(int direction, int idx, const char* format, bool zeroBased)
{
  if (ChannelRecord* channel = GetChannel(direction, idx))
    channel->mLabel.PrintF(32, format ? format : "", zeroBased ? idx : idx + 1);
}

const char* IPlugProcessor::GetChannelLabel(int direction, int idx) const
{
  const ChannelRecord* channel = GetChannel(direction, idx);
  return channel ? channel->mLabel.Get() : "";
}

double** IPlugProcessor::DataArray(int direction) const
{
  const GrowBuffer& array = direction == kInput ? mInData : mOutData;
  // Null when a direction has no channel records, so RenderBlock receives null rather than an
  // empty array.
  return NChannels(direction) > 0 ? static_cast<double**>(array.Get()) : nullptr;
}

// --- Block path ---------------------------------------------------------------------------

void IPlugProcessor::MarkChannelsConnected(int direction, int firstChan, int nChans, bool connected) noexcept
{
  int begin, end;
  if (!ChannelRange(firstChan, nChans, NChannels(direction), begin, end))
    return;
  for (int i = begin; i < end; ++i)
  {
    ChannelRecord* channel = GetChannel(direction, i);
    channel->mConnected = connected;
    if (!connected)
      *channel->mData = channel->ScratchSamples();
  }
}

void IPlugProcessor::RestrictToStereoChannels() noexcept
{
  // Inputs from the third one on are disconnected; outputs from the third one on are marked
  // connected.
  if (NInChannels() >= 3)
    MarkChannelsConnected(kInput, 2, NInChannels() - 2, false);
  for (int i = 2; i < NOutChannels(); ++i)
    GetChannel(kOutput, i)->mConnected = true;
}

void IPlugProcessor::BindChannelBuffers(int direction, int firstChan, int nChans, double** buffers) noexcept
{
  int begin, end;
  if (!buffers || !ChannelRange(firstChan, nChans, NChannels(direction), begin, end))
    return;
  int next = 0;
  for (int i = begin; i < end; ++i)
  {
    ChannelRecord* channel = GetChannel(direction, i);
    if (channel->mConnected)
      *channel->mData = buffers[next++];
  }
}

void IPlugProcessor::BindFloatChannelBuffers(int direction, int firstChan, int nChans, float** buffers,
                                             int nFrames) noexcept
{
  int begin, end;
  if (!ChannelRange(firstChan, nChans, NChannels(direction), begin, end))
    return;
  // Inputs with no frames need no source buffers, so a null array is accepted in that case.
  const bool takesBuffers = direction == kOutput || nFrames > 0;
  if (takesBuffers && !buffers)
    return;
  int next = 0;
  for (int i = begin; i < end; ++i)
  {
    ChannelRecord* channel = GetChannel(direction, i);
    if (!channel->mConnected)
      continue;
    double* scratch = channel->ScratchSamples();
    *channel->mData = scratch;
    if (direction == kOutput)
    {
      // An output channel only records its float destination here; ConvertOutputsToFloat writes to
      // it after rendering.
      channel->mFloatDest = buffers[next++];
      continue;
    }
    if (nFrames <= 0)
    {
      channel->mFloatSrc = nullptr;
      channel->mFloatSrcFrames = 0;
      continue;
    }
    channel->mFloatSrc = buffers[next++];
    channel->mFloatSrcFrames = nFrames;
    // The first piece is converted now; FloatInPieces converts the later ones.
    ConvertInputPiece(*channel, 0, nFrames);
  }
}

void IPlugProcessor::ConvertInputPiece(ChannelRecord& channel, int offset, int nFrames) noexcept
{
  double* scratch = channel.ScratchSamples();
  if (!scratch || channel.mFloatSrcFrames <= 0)
    return;
  // Never past the scratch, never past the host buffer: what is missing is silence.
  const int n = std::min(nFrames, channel.ScratchFrames());
  // For example, with a 256-frame scratch, a 300-frame host buffer, offset 256 and 256 frames
  // requested: n is 256, 44 samples come from the host and the other 212 are zeroed.
  const int fromHost = channel.mFloatSrc ? std::max(0, std::min(n, channel.mFloatSrcFrames - offset)) : 0;
  for (int s = 0; s < fromHost; ++s)
    scratch[s] = static_cast<double>(channel.mFloatSrc[offset + s]);
  if (n > fromHost)
    std::memset(scratch + fromHost, 0, sizeof(double) * static_cast<size_t>(n - fromHost));
}

template <class BlockFn> void IPlugProcessor::InPieces(int nFrames, BlockFn&& fn) noexcept
{
  // The block is not split when it fits in one block length or when no block length is set.
  if (nFrames <= mBlockLength || mBlockLength <= 0)
  {
    fn(nFrames);
    return;
  }
  bool onScratch = false;
  for (int dir = kInput; dir <= kOutput && !onScratch; ++dir)
    for (int i = 0; i < NChannels(dir) && !onScratch; ++i)
    {
      const ChannelRecord* channel = GetChannel(dir, i);
      // Splitting is needed only when some slot points at scratch, which holds mBlockLength
      // samples.
      onScratch = channel->ScratchSamples() && channel->SlotOnScratch();
    }
  if (!onScratch)
  {
    fn(nFrames);
    return;
  }
  // Host buffers move along by each piece; scratch buffers are reused, so
  // no channel is ever read or written past its block length.
  auto advance = [this](int64_t frames)
  {
    for (int dir = kInput; dir <= kOutput; ++dir)
      for (int i = 0; i < NChannels(dir); ++i)
      {
        ChannelRecord* channel = GetChannel(dir, i);
        if (*channel->mData && !channel->SlotOnScratch())
          *channel->mData += frames;
      }
  };
  int done = 0;
  while (done < nFrames)
  {
    const int n = std::min(mBlockLength, nFrames - done);
    // For example, with mBlockLength 64 and nFrames 150, the pieces are 64, 64 and 22 frames.
    fn(n);
    advance(n);
    done += n;
  }
  // Host slots are moved back by the whole block, so they point at the buffer starts again after
  // the call.
  advance(-int64_t(nFrames));
}

void IPlugProcessor::RunBlock(int nFrames) noexcept
{
  if (nFrames < 0)
    return;
  // DataArray is read for each piece, so RenderBlock sees the advanced slots.
  InPieces(nFrames, [this](int n) { RenderBlock(DataArray(kInput), DataArray(kOutput), n); });
}

void IPlugProcessor::ConvertOutputsToFloat(int offset, int nFrames, bool add) noexcept
{
  for (int i = 0; i < NOutChannels(); ++i)
  {
    const ChannelRecord* channel = GetChannel(kOutput, i);
    float* dest = channel->mFloatDest;
    const double* src = *channel->mData;
    if (!channel->mConnected || !dest)
      continue;
    // offset places the piece within the host buffer, while src always starts at the slot's
    // current position.
    dest += offset;
    // Samples the block could not hold are silence, never stale data.
    const int n = src ? std::min(nFrames, channel->SlotOnScratch() ? channel->ScratchFrames() : nFrames) : 0;
    // A sample beyond the float range goes out as the largest float of its
    // sign, never as an infinity.
    if (add)
    {
      // In add mode, samples beyond n are left as they were rather than zeroed.
      for (int s = 0; s < n; ++s)
        dest[s] += ToFloatSample(src[s]);
    }
    else
    {
      for (int s = 0; s < n; ++s)
        dest[s] = ToFloatSample(src[s]);
      for (int s = n; s < nFrames; ++s)
        dest[s] = 0.0f;
    }
  }
}

template <class PieceFn> void IPlugProcessor::FloatInPieces(int nFrames, bool add, PieceFn&& fn) noexcept
{
  // The scratch holds one block length: a longer host block is converted,
  // rendered and converted back piece by piece. The first piece's inputs were
  // converted when the buffers were bound.
  const int piece = mBlockLength > 0 ? mBlockLength : nFrames;
  for (int done = 0; done < nFrames;)
  {
    const int n = std::min(piece, nFrames - done);
    if (done > 0)
      for (int i = 0; i < NInChannels(); ++i)
      {
        ChannelRecord* channel = GetChannel(kInput, i);
        if (channel->mConnected)
          ConvertInputPiece(*channel, done, n);
      }
    fn(n);
    ConvertOutputsToFloat(done, n, add);
    done += n;
  }
}

void IPlugProcessor::RunBlockIntoFloat(int nFrames, bool add) noexcept
{
  if (nFrames <= 0)
  {
    // Zero or negative frames still run RunBlock with 0 frames, so RenderBlock is called once with
    // nothing to render.
    RunBlock(std::max(nFrames, 0));
    return;
  }
  FloatInPieces(nFrames, add, [this](int n) { RunBlock(n); });
}

void IPlugProcessor::RunBlockToFloat(int nFrames) noexcept
{
  RunBlockIntoFloat(nFrames, false);
}

void IPlugProcessor::RunBlockAddToFloat(int nFrames) noexcept
{
  RunBlockIntoFloat(nFrames, true);
}

void IPlugProcessor::BypassPiece(int nFrames) noexcept
{
  double** inputs = DataArray(kInput);
  double** outputs = DataArray(kOutput);
  // The delay is used only with a nonzero latency and a line of nonzero length; otherwise bypass
  // copies the inputs straight through.
  if (mLatency != 0 && mLatencyDelay && mLatencyDelay->GetLength() > 0)
  {
    mLatencyDelay->Process(inputs, outputs, nFrames);
    return;
  }
  CopyInputsOrSilence(inputs, NInChannels(), outputs, NOutChannels(), nFrames);
}

void IPlugProcessor::BypassBlock(int nFrames) noexcept
{
  if (nFrames <= 0)
    return;
  InPieces(nFrames, [this](int n) { BypassPiece(n); });
}

void IPlugProcessor::BypassBlockToFloat(int nFrames) noexcept
{
  if (nFrames <= 0)
    return;
  // FloatInPieces keeps each piece within mBlockLength, so BypassBlock does not split it again.
  FloatInPieces(nFrames, false, [this](int n) { BypassBlock(n); });
}

void IPlugProcessor::ClearScratchBuffers() noexcept
{
  for (int dir = kInput; dir <= kOutput; ++dir)
    for (int i = 0; i < NChannels(dir); ++i)
      GetChannel(dir, i)->ClearScratch();
}

void IPlugProcessor::SetBlockLength(int n)
{
  n = std::max(n, 0);
  if (n == mBlockLength)
    return;
  const int64_t bytes = int64_t(n) * int64_t(sizeof(double));
  // A length whose byte size exceeds int leaves everything unchanged.
  if (bytes > INT_MAX)
    return;
  bool complete = true;
  for (int dir = kInput; dir <= kOutput; ++dir)
    for (int i = 0; i < NChannels(dir); ++i)
    {
      ChannelRecord* channel = GetChannel(dir, i);
      // A slot on the old scratch follows it to the new one, so a render
      // before the next bind never touches freed memory.
      const bool followScratch = channel->SlotOnScratch();
      channel->mScratch.SetSize(static_cast<int>(bytes));
      if (channel->mScratch.GetSize() != bytes)
        complete = false;
      channel->ClearScratch();
      if (followScratch)
        *channel->mData = channel->ScratchSamples();
    }
  // A scratch that could not grow still holds the old block length.
  if (complete)
    mBlockLength = n;
}

void IPlugProcessor::CreateLatencyDelay()
{
  // With no inputs there is nothing to delay, and any previous line stays in place.
  if (NInChannels() <= 0)
    return;
  LatencyDelayLine* delay = new (std::nothrow) LatencyDelayLine(NInChannels(), NOutChannels());
  if (!delay)
    return;
  // The old line is replaced only after the new one exists.
  delete mLatencyDelay;
  mLatencyDelay = delay;
  mLatencyDelay->SetLength(mLatency);
}

double IPlugProcessor::GetSamplesPerBeat() const
{
  const double tempo = mTransportInfo.mTempo;
  // For example, 48000 Hz at 120 BPM gives 24000 samples per beat; a tempo of 0 or less gives 0.
  return tempo > 0.0 ? mSampleRate * 60.0 / tempo : 0.0;
}

void IPlugProcessor::ProcessPiece(double** inputs, double** outputs, int nFrames, bool bypassed) noexcept
{
  // Connected slots are rebound on every call, so RenderBlock does not see the previous call's
  // buffers.
  BindChannelBuffers(kInput, 0, NInChannels(), inputs);
  BindChannelBuffers(kOutput, 0, NOutChannels(), outputs);
  if (bypassed)
    BypassBlock(nFrames);
  else
    RunBlock(nFrames);
}

void IPlugProcessor::ProcessPiece(float** inputs, float** outputs, int nFrames, bool bypassed) noexcept
{
  // Binding converts the first piece of the inputs into scratch, so it has to come before the
  // block runs.
  BindFloatChannelBuffers(kInput, 0, NInChannels(), inputs, nFrames);
  BindFloatChannelBuffers(kOutput, 0, NOutChannels(), outputs, nFrames);
  if (bypassed)
    BypassBlockToFloat(nFrames);
  else
    RunBlockToFloat(nFrames);
}

} // namespace iplug
