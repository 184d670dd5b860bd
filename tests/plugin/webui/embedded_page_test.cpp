// The embedded page: the base64 text decodes to one HTML document that begins
// with "<!DOCTYPE html>", fills the decode buffer but its last byte, which
// stays the one zero ending the text, and stays under the 1.9 MB the web
// views take; the page loader hands exactly that text to the web view, anew
// on each opening of the editor.
// vz-label: threaded (the plug-in starts the ray-traced room's worker thread)
#include "EmbeddedPage.h"
#include "IWebViewImpl.h"
#include "../PluginTestHelpers.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(EmbeddedPage, DecodesToOneZeroTerminatedDocument)
{
  ASSERT_GT(kEmbeddedPageSize, 1u);
  EXPECT_LT(kEmbeddedPageSize - 1, 1900000u);
  EXPECT_EQ(std::strlen(kEmbeddedPageBase64), kEmbeddedPageBase64Length);
  // Standard base64 of the page's bytes: four characters per three bytes.
  EXPECT_EQ(kEmbeddedPageBase64Length, (kEmbeddedPageSize - 1 + 2) / 3 * 4);

  const std::unique_ptr<char[]> page = DecodeEmbeddedPage();
  const std::string text(page.get());
  EXPECT_EQ(text.size(), kEmbeddedPageSize - 1) << "a zero byte inside the page, or a short decode";
  EXPECT_EQ(page[kEmbeddedPageSize - 1], '\0');
  EXPECT_EQ(text.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(text.find("</html>"), std::string::npos);
}

TEST(EmbeddedPage, LoaderHandsTheDecodedPageToTheWebView)
{
  auto plug = vztest::MakePlugin();
  const std::string expected(DecodeEmbeddedPage().get());
  for (int opening = 1; opening <= 2; ++opening)
  {
    plug->OpenEditor();
    const auto& loaded = plug->WebView().LoadedHtml();
    ASSERT_EQ(loaded.size(), 1u) << "opening " << opening;
    EXPECT_TRUE(loaded[0] == expected) << "opening " << opening;
    plug->CloseEditor();
    plug->WebView().ClearRecords();
  }
}
