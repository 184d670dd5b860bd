/*
 * Maps a host's name to a HostKind by substring search. The name is copied lower-cased into a
 * fixed local buffer, and the table is scanned in order. The first entry whose text occurs
 * anywhere in the name wins; two further substrings are tried only when no entry matched.
 */
#include "HostIdentification.h"

#include <cctype>
#include <cstring>

namespace iplug
{
namespace
{
struct HostEntry
{
  HostKind kind;
  const char* text;
};

// In the order they are tried: "wavelab elements" before "wavelab".
const HostEntry kHosts[] = {
    {1, "reaper"},         {2, "protools"},
    {3, "cubase"},         {4, "nuendo"},
    {5, "cakewalk"},       {6, "vegas"},
    {7, "fruity"},         {8, "samplitude"},
    {9, "live"},           {10, "tracktion"},
    {11, "ntracks"},       {12, "melodyne"},
    {13, "vstmanlib"},     {14, "aulab"},
    {15, "forte"},         {16, "chainer"},
    {17, "audition"},      {18, "orion"},
    {19, "bias"},          {20, "sawstudio"},
    {21, "logic"},         {22, "garageband"},
    {23, "digital"},       {25, "audiomulch"},
    {26, "presonus"},      {27, "vst3plugintesthost"},
    {28, "ardour"},        {29, "renoise"},
    {30, "openmpt"},       {32, "wavelab elements"},
    {31, "wavelab"},       {33, "twistedwave"},
    {34, "bitwig studio"}, {36, "reason"},
    {37, "gwvst"},         {38, "waveform"},
    {39, "audacity"},      {40, "acoustica"},
    {41, "plugindoctor"},  {42, "izotope rx"},
    {43, "savihost"},      {44, "blue cat's vst host"},
    {45, "mixbus"},
};
} // namespace

HostKind LookUpHost(const char* hostName)
{
  // The lower-case work copy has 256 bytes; a longer name is searched in its
  // first 255 bytes.
  char lower[256];
  size_t n = 0;
  // A null name leaves n at 0, so every search below fails and the result is kHostUnknown.
  if (hostName)
    for (; hostName[n] && n < sizeof(lower) - 1; ++n)
      lower[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(hostName[n])));
  lower[n] = '\0';

  // Matching is by substring, so an entry whose text contains another entry's text must come
  // before that entry, or the shorter one would always win.
  for (const HostEntry& entry : kHosts)
    if (std::strstr(lower, entry.text))
      return entry.kind;
  if (std::strstr(lower, "standalone"))
    return 24;
  if (std::strstr(lower, "www"))
    return 35;
  return kHostUnknown;
}

} // namespace iplug
