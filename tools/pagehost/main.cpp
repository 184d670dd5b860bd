// vz2-pagehost: the plug-in with its editor open on a pipe. Scripts for the
// page come out on standard output, the page's messages go in on standard
// input, one line each (PageHost.h has the lines); the idle tick runs every
// 50 ms of real time. The plug-in's settings live in a temporary folder
// unless --settings-folder names one.
#include "PageHost.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace
{

const char* const kUsage = "usage: vz2-pagehost [--settings-folder DIR] [--flavour windows|macos]\n"
                           "Runs the plug-in with its editor open: page scripts out on standard output,\n"
                           "page messages in on standard input, one line each. Ends at the end of input\n"
                           "or on the line \"!quit\".\n";

std::mutex gOutLock;
bool gOutBroken = false;

void WriteLine(const std::string& line)
{
  std::lock_guard<std::mutex> lock(gOutLock);
  if (gOutBroken)
    return;
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF ||
      std::fflush(stdout) != 0)
    gOutBroken = true; // the driver has gone: the loop ends at the next turn
}

bool OutBroken()
{
  std::lock_guard<std::mutex> lock(gOutLock);
  return gOutBroken;
}

} // namespace

int main(int argc, char** argv)
{
  std::signal(SIGPIPE, SIG_IGN);
  pagehost::Options options;
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    if (arg == "--settings-folder" && i + 1 < argc)
      options.settingsFolder = argv[++i];
    else if (arg == "--flavour" && i + 1 < argc)
    {
      const std::string flavour = argv[++i];
      if (flavour == "windows")
        options.flavour = iplug::headless::Flavour::kWindows;
      else if (flavour == "macos")
        options.flavour = iplug::headless::Flavour::kMacOS;
      else
      {
        std::fputs(kUsage, stderr);
        return 2;
      }
    }
    else if (arg == "--help")
    {
      std::fputs(kUsage, stdout);
      return 0;
    }
    else
    {
      std::fprintf(stderr, "vz2-pagehost: unknown argument '%s'\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }

  try
  {
    pagehost::PageHost host(options, WriteLine);
    host.Start();
    using Clock = std::chrono::steady_clock;
    const auto tick = std::chrono::milliseconds(pagehost::PageHost::kTickMs);
    auto nextTick = Clock::now() + tick;
    std::string pending;
    char buffer[65536];
    bool inputOpen = true;
    while (inputOpen && !host.QuitRequested() && !OutBroken())
    {
      const auto now = Clock::now();
      if (now >= nextTick)
      {
        host.Tick();
        nextTick += tick;
        if (nextTick < now) // far behind (a long probe): no burst of ticks
          nextTick = now + tick;
        continue;
      }
      const int waitMs =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now).count()) + 1;
      pollfd in{STDIN_FILENO, POLLIN, 0};
      const int ready = poll(&in, 1, waitMs);
      if (ready < 0 && errno != EINTR)
        break;
      if (ready <= 0)
        continue;
      const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        inputOpen = false;
      else
        pending.append(buffer, static_cast<size_t>(got));
      size_t start = 0;
      for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
      {
        host.HandleLine(pending.substr(start, end - start));
        if (host.QuitRequested())
          break;
      }
      pending.erase(0, start);
      if (!inputOpen && !pending.empty())
        host.HandleLine(pending);
    }
  }
  catch (const std::exception& e)
  {
    std::fprintf(stderr, "vz2-pagehost: %s\n", e.what());
    return 1;
  }
  return 0;
}
