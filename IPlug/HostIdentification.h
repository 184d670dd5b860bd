#pragma once
// Turns a host's name into a HostKind: the first entry of the host table
// whose lower-case text occurs in the lower-cased name; then 24 for names
// containing "standalone", 35 for "www", else 0. Only the first 255 bytes of
// a longer name take part in the search.
#include "IPlugStructs.h"

namespace iplug
{

HostKind LookUpHost(const char* hostName);

} // namespace iplug
