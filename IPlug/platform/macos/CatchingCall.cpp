/*
 * Runs a C function pointer with its context inside RunCatching, and returns true only if the call
 * returned without throwing.
 */
#include "CatchingCall.h"

#include "CallbackGuard.h"

namespace iplug
{
namespace mac
{

bool RunCatchingCall(const char* what, void (*fn)(void* context), void* context) noexcept
{
  bool returned = false;
  RunCatching(what,
              [&]
              {
                fn(context);
                returned = true;
              });
  return returned;
}

} // namespace mac
} // namespace iplug
