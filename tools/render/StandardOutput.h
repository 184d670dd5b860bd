#pragma once
// Standard output as the renderer writes it (the summary, the lists, the
// usage), with every write and the final flush and close checked as the
// standard tools check them: a full disk, a closed descriptor or a reader
// gone is an error with its cause, never an empty file and exit code 0.
// Standard error, whose every line goes out whole. And the three standard
// descriptors held while the program runs, so that a closed one is never
// taken by a file the run opens. [main thread, but where said]
#include <iosfwd>
#include <mutex>
#include <streambuf>
#include <string>
#include <vector>

namespace vzrender
{

// Holds each of the descriptors 0, 1 and 2 that is closed (`>&-`) with
// /dev/null opened the other way: write-only for standard input,
// read-only for standard output and error. The first file the run opens
// would take the lowest free number otherwise, and what the renderer
// prints would land in it; held this way, a read of a closed standard
// input and a write to a closed standard output still fail as they would
// ("Bad file descriptor"). Call first thing in main, before any file is
// opened.
void HoldClosedStandardDescriptors();

// Whether standard input was closed when HoldClosedStandardDescriptors ran.
bool StandardInputWasClosed();

// A stream buffer that writes to a descriptor with write(2). The first
// write that fails is kept (its errno), the stream goes bad, and nothing
// more is written.
class DescriptorOutput : public std::streambuf
{
public:
  explicit DescriptorOutput(int fd);
  // Writes what is still buffered (its failure is not seen: call Close).
  ~DescriptorOutput() override;
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  // Writes what is buffered and closes the descriptor (a file system may
  // report a lost write only there), then holds its number again with
  // /dev/null as above. The errno of the first failure, 0 when every byte
  // went out.
  int Close();

protected:
  int_type overflow(int_type c) override;
  int sync() override;

private:
  // Writes the buffered bytes out; false once anything failed.
  bool Drain();

  int mFd;
  std::vector<char> mBuffer;
  int mFailure = 0;
  bool mClosed = false;
};

// Standard error as the renderer writes it: each line goes out whole, in
// one write with the ending signals held back (WriteWholeToStandardError,
// Interrupt.h), as soon as its line break comes; a flush also puts out a
// line not yet ended (a progress line). A signal's own line thus never cuts
// into one; a line still being put together when a signal ends the run is
// not written at all. A line that could not be written is dropped, and the
// stream stays good for the next. [any thread, one line at a time]
class LineOutput : public std::streambuf
{
public:
  LineOutput() = default;
  // Puts out a line not yet ended.
  ~LineOutput() override;
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

private:
  // Appends `text` and puts out every line it ends.
  void Take(const char* text, size_t count);

  std::mutex mLock;
  std::string mLine; // not yet written: the start of a line
};

// Puts out what `out` holds, and closes it when it writes through a
// DescriptorOutput: the cause ("No space left on device") when any of
// what was written to it was lost, else the empty text. Nothing may be
// written to `out` afterwards.
std::string FinishOutput(std::ostream& out);

} // namespace vzrender
