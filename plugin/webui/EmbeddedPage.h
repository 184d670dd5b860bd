#pragma once
// The editor page, one HTML document with every script, style, font and
// picture inline, kept in read-only data as base64 and decoded only while it
// is handed to the web view. The data is generated at build time from
// plugin/webui/page/src (tools/page/build-page.mjs).
#include <cstddef>
#include <memory>

// The page in standard base64, one line, followed by a zero byte.
extern const char kEmbeddedPageBase64[];
// Characters of kEmbeddedPageBase64 before its zero byte.
extern const size_t kEmbeddedPageBase64Length;
// The decode buffer's size: the page's bytes plus the zero that ends the text.
extern const size_t kEmbeddedPageSize;

// A zero-filled buffer of kEmbeddedPageSize bytes holding the decoded page,
// so it reads as one zero-terminated text. [any thread]
std::unique_ptr<char[]> DecodeEmbeddedPage();
