#include "EmbeddedPage.h"

#include "Base64.h"

#include <climits>
#include <cstdint>

std::unique_ptr<char[]> DecodeEmbeddedPage()
{
  // The last byte stays zero: the decoder never writes past the page.
  std::unique_ptr<char[]> page(new char[kEmbeddedPageSize]());
  static_assert(sizeof(size_t) >= sizeof(int), "page size fits the decoder's length");
  const size_t pageBytes = kEmbeddedPageSize - 1;
  if (pageBytes <= static_cast<size_t>(INT_MAX))
    iplug::Base64Decode(kEmbeddedPageBase64, reinterpret_cast<uint8_t*>(page.get()), static_cast<int>(pageBytes));
  return page;
}
