#pragma once
// The host's services reachable from anywhere in the plug-in: here only the
// assertion report. Until a host installs its services, reports go nowhere.
// [any thread]
#include <cstdint>

class AAX_IHostServices
{
public:
  virtual ~AAX_IHostServices() = default;
  // A condition the plug-in expected did not hold; processing goes on.
  virtual void HandleAssertFailure(const char* file, int32_t line, const char* note, int32_t flags) = 0;
};

class AAX_CHostServices
{
public:
  // The host's services (null: none). [the host's thread, before any call]
  static void Set(AAX_IHostServices* services);
  static void HandleAssertFailure(const char* file, int32_t line, const char* note, int32_t flags);
};
