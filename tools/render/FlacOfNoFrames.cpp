/*
 * Writes a FLAC file with no frames: libFLAC's encoder gets the format and is finished at once,
 * its bytes going through WriteBytes to a stdio stream, which keeps the errno of a failed write.
 */
#include "FlacOfNoFrames.h"

#include <FLAC/stream_encoder.h>

#include <cerrno>

namespace vzrender
{
namespace
{

struct Target
{
  std::FILE* stream;
  int error = 0; // errno of the write that failed
};

// A short fwrite is a fatal error, so the encoder stops and finish returns false.
FLAC__StreamEncoderWriteStatus WriteBytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                          uint32_t, uint32_t, void* user)
{
  Target& target = *static_cast<Target*>(user);
  // Cleared so a short write that sets no errno can be told apart and reported as EIO.
  errno = 0;
  if (std::fwrite(buffer, 1, bytes, target.stream) == bytes)
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  target.error = errno != 0 ? errno : EIO;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

} // namespace

bool WriteFlacOfNoFrames(std::FILE* stream, int sampleRateHz, int channels, int bitsPerSample)
{
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  if (!encoder)
  {
    errno = ENOMEM;
    return false;
  }
  Target target{stream};
  // No seek callback: the STREAMINFO written first is the one that stays,
  // its sample count 0 and its checksum unset, as no frame follows.
  const bool set = FLAC__stream_encoder_set_channels(encoder, static_cast<uint32_t>(channels)) &&
                   FLAC__stream_encoder_set_bits_per_sample(encoder, static_cast<uint32_t>(bitsPerSample)) &&
                   FLAC__stream_encoder_set_sample_rate(encoder, static_cast<uint32_t>(sampleRateHz)) &&
                   FLAC__stream_encoder_set_total_samples_estimate(encoder, 0);
  const bool begun = set && FLAC__stream_encoder_init_stream(encoder, WriteBytes, nullptr, nullptr, nullptr,
                                                             &target) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
  // Finishing before any sample is sent writes only the header blocks.
  const bool finished = begun && FLAC__stream_encoder_finish(encoder);
  FLAC__stream_encoder_delete(encoder);
  // Only a failed write sets errno here; a format the encoder refused leaves it 0.
  errno = target.error;
  return finished && target.error == 0;
}

} // namespace vzrender
