#pragma once
// Marks the current thread as the audio thread while a block is processed.
// The framework's page senders check the mark: the audio thread never
// formats or sends a script (it only flags a parameter for the idle tick).
// Each binding sets it around its block path (IPlugHeadless::ProcessBlock);
// tests set it to play the audio thread.
namespace iplug
{

class ScopedAudioThreadMark
{
public:
  ScopedAudioThreadMark();
  ~ScopedAudioThreadMark();
  ScopedAudioThreadMark(const ScopedAudioThreadMark&) = delete;
  ScopedAudioThreadMark& operator=(const ScopedAudioThreadMark&) = delete;

private:
  bool mPrevious;
};

// True while a ScopedAudioThreadMark lives on the calling thread. [any thread]
bool IsAudioThread() noexcept;

} // namespace iplug
