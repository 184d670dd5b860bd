// vz2-page-fixtures OUTDIR
//
// Plays one opening of the editor on the headless platform (Windows habits)
// and writes what the plug-in gave its page, for the browser tests:
//   OUTDIR/page.html      the HTML the page loader handed to the web view
//   OUTDIR/fixtures.json  {"page": "page.html", "steps": {...}, ...}: for each
//                         step the page scripts the plug-in evaluated, in order
// Steps, in the order a Windows opening brings them:
//   navigation       the navigation completed (parameter list, values, data set)
//   jsready          the page's JSREADY (the same once more)
//   presets          the page's request for the room preset list (tag 13)
//   ready            the page's ready message (tag 16)
//   idle             the idle ticks that follow (curve and picture again)
//   selectHeadphone  the page chose a headphone (tag 103)
// Before the editor opens, a custom headphone whose name holds non-ASCII
// text and markup characters is saved through the page's own message (tag 9),
// so the list the page receives ends with a name from a user file. The
// settings folder is a scratch folder inside OUTDIR, removed at the end.
//
// The fixtures are written by the build, from the plug-in's own senders, so
// the browser tests cannot drift from what the plug-in sends.
#include "Base64.h"
#include "DataFolder.h"
#include "HeadlessPlatform.h"
#include "HeadphoneTable.h"
#include "IWebViewImpl.h"
#include "MessageTags.h"
#include "PageCallDecoder.h"
#include "VirizuZividiz2.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// The custom profile's name: accents, a character outside Latin-1 and
// markup, which the page must show as text.
const char* const kCustomName = "Caf\xc3\xa9 <b>Bold</b> & \xe2\x98\x95 Test";
const char* const kSelectedAfterOpen = "Beyerdynamic DT 770 80 Ohm";
const char* const kSelectedAtOpen = "Sennheiser HD 600";

void PostTagged(VirizuZividiz2& plug, int msgTag, const std::string& text)
{
  std::string b64(static_cast<size_t>(iplug::Base64EncodedSize(static_cast<int>(text.size()))), '\0');
  iplug::Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), &b64[0], static_cast<int>(text.size()));
  b64.resize(std::char_traits<char>::length(b64.c_str()));
  const nlohmann::json msg = {{"msg", "SAMFUI"}, {"msgTag", msgTag}, {"ctrlTag", -1}, {"data", b64}};
  plug.PostPageMessage(msg.dump().c_str());
}

bool SentTag(const std::vector<std::string>& scripts, int msgTag)
{
  for (const auto& call : iplug::DecodePageCalls(scripts))
    if (call.kind == iplug::PageCall::kSAMFD && call.msgTag == msgTag)
      return true;
  return false;
}

// The scripts evaluated since the last call, and the record emptied.
nlohmann::json TakeScripts(VirizuZividiz2& plug)
{
  nlohmann::json out = nlohmann::json::array();
  for (const auto& s : plug.WebView().EvaluatedScripts())
    out.push_back(s);
  plug.WebView().ClearRecords();
  return out;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
  return ::remove(path);
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

int Fail(const std::string& message)
{
  std::fprintf(stderr, "vz2-page-fixtures: %s\n", message.c_str());
  return 1;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 2)
    return Fail("usage: vz2-page-fixtures OUTDIR");
  const std::string outDir = argv[1];
  // The plug-in's diagnostic lines go to standard output; the build log has
  // no use for them.
  if (!std::freopen("/dev/null", "w", stdout))
    return Fail("cannot silence standard output");
  ::mkdir(outDir.c_str(), 0755);
  std::string scratch = outDir + "/settings-XXXXXX";
  if (!mkdtemp(&scratch[0]))
    return Fail("cannot make a scratch settings folder in " + outDir);
  iplug::SetPluginDataFolderOverride(scratch);
  iplug::headless::SetFlavour(iplug::headless::Flavour::kWindows);

  int status = 0;
  {
    std::unique_ptr<VirizuZividiz2> plug(MakePluginInstance());
    plug->Prepare(48000.0, 512);

    nlohmann::json custom = {{"model", kCustomName}, {"image", ""}, {"preamp", 0}};
    nlohmann::json filters = nlohmann::json::array();
    for (int i = 0; i < 10; ++i)
      filters.push_back({{"enabled", true}, {"type", 1}, {"freq", 100 * (i + 1)}, {"gain", i - 4.5}, {"q", 1.0}});
    custom["filters"] = filters;
    PostTagged(*plug, kSaveCustomHeadphone, custom.dump());
    const int customIndex = gHeadphoneModels.FindByFullName(std::string("Custom ") + kCustomName);
    const int atOpen = gHeadphoneModels.FindByFullName(kSelectedAtOpen);
    const int afterOpen = gHeadphoneModels.FindByFullName(kSelectedAfterOpen);
    if (customIndex < 0 || atOpen < 0 || afterOpen < 0)
      return Fail("the custom headphone was not saved, or a named model is missing");
    PostTagged(*plug, kSelectHeadphone, std::to_string(atOpen));

    nlohmann::json doc;
    doc["page"] = "page.html";
    doc["headphoneCount"] = gHeadphoneModels.Size();
    doc["customHeadphone"] = {{"index", customIndex}, {"name", std::string("Custom ") + kCustomName}};
    doc["selectedAtOpen"] = {{"index", atOpen}, {"name", kSelectedAtOpen}};
    doc["selectHeadphone"] = {{"index", afterOpen}, {"name", kSelectedAfterOpen}};
    nlohmann::json& steps = doc["steps"];

    plug->OpenEditor();
    const auto& html = plug->WebView().LoadedHtml();
    if (html.size() != 1 || html[0].empty())
      return Fail("the page loader handed no page to the web view");
    if (!WriteFile(outDir + "/page.html", html[0]))
      return Fail("cannot write " + outDir + "/page.html");
    plug->WebView().ClearRecords();

    plug->WebView().FinishLoad(true);
    steps["navigation"] = TakeScripts(*plug);
    plug->WebView().PostJsReady();
    steps["jsready"] = TakeScripts(*plug);

    // The page's request lists the folder again: the list comes from an
    // idle tick after the scan. Every scan started so far is let finish, so
    // the lists are all in this step, whatever the listing's speed.
    PostTagged(*plug, kRoomPresetsList, "");
    plug->PresetScanner().WaitUntilDone();
    plug->PumpIdle();
    if (!SentTag(plug->WebView().EvaluatedScripts(), kRoomPresetsList))
      return Fail("the plug-in sent no room preset list after its scan");
    steps["presets"] = TakeScripts(*plug);

    PostTagged(*plug, kUIReady, "READY");
    steps["ready"] = TakeScripts(*plug);
    for (int i = 0; i < 2; ++i)
      plug->PumpIdle();
    steps["idle"] = TakeScripts(*plug);

    PostTagged(*plug, kSelectHeadphone, std::to_string(afterOpen));
    steps["selectHeadphone"] = TakeScripts(*plug);

    if (!WriteFile(outDir + "/fixtures.json", doc.dump()))
      status = Fail("cannot write " + outDir + "/fixtures.json");
    plug->CloseEditor();
  }
  iplug::SetPluginDataFolderOverride("");
  nftw(scratch.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  return status;
}
