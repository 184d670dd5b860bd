// What a page message did, as the plug-in's message handler records it for a tool that delivers the page's
// messages (LastPageMessageOutcome), and that a message without effect leaves everything as it was:
// - tags 103 and 105 take a whole number of their list or -1: "abc", "", "12abc", "-2" and a row past the end
//   select nothing (a typo never selects the first headphone); blanks around the number are taken;
// - tag 999 that is not JSON, or not {"dark": text}; tag 9 that is not JSON, or has an empty model; tag 10
//   with a name of 200 bytes; tags 11, 12 and 14 for a preset that does not exist (a default room preset must
//   exist); tag 15 for no headphone; a tag the page never sends: each says which;
// - a room preset that cannot be written says so, and why;
// - custom profiles whose full name splits differently ("Big Co" "X", "Big" "Co X") stay apart by name: the
//   second is saved as "Big Co X (2)", and the page's answer (tag 6) to it is as empty as to the first; nine
//   of one full name fill "(2)" to "(9)", the tenth is not saved and says why. Saved again, a profile keeps
//   its row and name; read back from the files, all nine are there.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "CustomHeadphoneFiles.h"
#include "DataFolder.h"
#include "HeadphoneTable.h"
#include "MessageTags.h"
#include "PluginPageHelpers.h"
#include "PluginTestHelpers.h"
#include "SpeakerTable.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using Result = VirizuZividiz2::PageMessageResult;
using vztest::PostTagged;

namespace
{
class PluginPageMessages : public ::testing::Test
{
protected:
  void SetUp() override { iplug::SetPluginDataFolderOverride(box.path()); }
  void TearDown() override { iplug::SetPluginDataFolderOverride(vztest::DefaultSettingsFolder()); }

  VirizuZividiz2::PageMessageOutcome Post(VirizuZividiz2& plug, int tag, const std::string& text)
  {
    PostTagged(plug, tag, text);
    return plug.LastPageMessageOutcome();
  }

  vztest::SandboxFolder box;
};

std::string HeadphoneName(int row)
{
  std::string brand, model;
  EXPECT_TRUE(gHeadphoneModels.GetName(row, brand, model));
  return brand + " " + model;
}

// A custom profile message: brand, model, a preamp.
std::string Profile(const std::string& brand, const std::string& model)
{
  return nlohmann::json{{"brand", brand}, {"model", model}, {"preamp", -2.0}}.dump();
}
} // namespace

TEST_F(PluginPageMessages, MessagesWithoutEffectSayWhyAndChangeNothing)
{
  auto plug = vztest::MakePlugin();
  vztest::OpenPage(*plug);
  ASSERT_EQ(Post(*plug, kSelectHeadphone, "12").result, Result::kDone);
  ASSERT_EQ(Post(*plug, kSelectSpeaker, "3").result, Result::kDone);
  ASSERT_EQ(Post(*plug, kSaveRoomPreset, "Studio").result, Result::kDone);
  const std::string row12 = HeadphoneName(12);
  const std::string speaker3 = gSpeakerModels[3].FullName();
  const std::string past = std::to_string(gHeadphoneModels.Size());
  const int rows = gHeadphoneModels.Size();

  struct Case
  {
    int tag;
    std::string text;
    Result result;
  } cases[] = {
      {kSelectHeadphone, "abc", Result::kNotAnIndex},
      {kSelectHeadphone, "", Result::kNotAnIndex},
      {kSelectHeadphone, "12abc", Result::kNotAnIndex},
      {kSelectHeadphone, "0x1", Result::kNotAnIndex},
      {kSelectHeadphone, "1.0", Result::kNotAnIndex},
      {kSelectHeadphone, "-2", Result::kNoSuchIndex},
      {kSelectHeadphone, past, Result::kNoSuchIndex},
      {kSelectSpeaker, "x", Result::kNotAnIndex},
      {kSelectSpeaker, "", Result::kNotAnIndex},
      {kSelectSpeaker, "20", Result::kNoSuchIndex},
      {kUpdatePreferences, "x", Result::kNotJson},
      {kUpdatePreferences, R"({"dark":2})", Result::kWrongDocument},
      {kSaveCustomHeadphone, "{not json", Result::kNotJson},
      {kSaveCustomHeadphone, R"({"model":"","preamp":0})", Result::kUnusableName},
      {kSaveCustomHeadphone, R"({"model":"No preamp"})", Result::kWrongDocument},
      {kSaveRoomPreset, std::string(200, 'n'), Result::kUnusableName},
      {kLoadRoomPreset, "Nope", Result::kNoSuchPreset},
      {kDeleteRoomPreset, "Nope", Result::kNoSuchPreset},
      {kSetDefaultRoomPreset, "Nope", Result::kNoSuchPreset},
      {kSetDefaultHeadphone, "Nope", Result::kNoSuchHeadphone},
      {77, "x", Result::kUnknownTag},
  };
  const auto filesBefore = vztest::SnapshotTree(box.path());
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.tag) + ":" + c.text.substr(0, 20));
    const auto outcome = Post(*plug, c.tag, c.text);
    EXPECT_EQ(static_cast<int>(outcome.result), static_cast<int>(c.result));
    EXPECT_EQ(plug->SelectedHeadphone(), row12);
    EXPECT_EQ(plug->SelectedSpeaker(), speaker3);
    EXPECT_STREQ(plug->PrefsCopy().defaultRoomPreset, "");
    EXPECT_EQ(gHeadphoneModels.Size(), rows);
    EXPECT_EQ(vztest::SnapshotTree(box.path()), filesBefore) << "no file written or removed";
  }

  // What does take effect says so: blanks around an index are taken, -1 is
  // no headphone, and a preset there is can be the default.
  EXPECT_EQ(Post(*plug, kSelectHeadphone, " 7 ").result, Result::kDone);
  EXPECT_EQ(plug->SelectedHeadphone(), HeadphoneName(7));
  EXPECT_EQ(Post(*plug, kSelectHeadphone, "-1").result, Result::kDone);
  EXPECT_EQ(plug->SelectedHeadphone(), "None Flat");
  EXPECT_EQ(Post(*plug, kSetDefaultRoomPreset, "Studio").result, Result::kDone);
  EXPECT_STREQ(plug->PrefsCopy().defaultRoomPreset, "Studio");
}

TEST_F(PluginPageMessages, ASaveThatFailedSaysWhy)
{
  auto plug = vztest::MakePlugin();
  // RoomPresets is a file: no preset can be saved (as with a read-only
  // folder, which the superuser running the tests would write all the same).
  ASSERT_TRUE(vztest::WriteText(box / "RoomPresets", "a file"));
  const auto outcome = Post(*plug, kSaveRoomPreset, "Studio");
  EXPECT_EQ(static_cast<int>(outcome.result), static_cast<int>(Result::kNotSaved));
  EXPECT_EQ(outcome.detail, "Not a directory");
  EXPECT_EQ(plug->SelectedRoomPreset(), "");
}

TEST_F(PluginPageMessages, ProfilesOfOneFullNameStayApartByName)
{
  auto plug = vztest::MakePlugin();
  vztest::OpenPage(*plug);
  // The page's answer to a save (tag 6): an empty alert lets its dialog
  // close over the profile saved and selected.
  const auto answer = [&plug]()
  {
    const auto answers = vztest::SentWithTag(*plug, kMessageAnswer);
    return answers.empty() ? std::string() : answers.back().Text();
  };
  const std::string saved = R"({"alert":"","answers":9})";
  const int rows = gHeadphoneModels.Size();
  auto first = Post(*plug, kSaveCustomHeadphone, Profile("Page Msg Big Co", "X"));
  EXPECT_EQ(static_cast<int>(first.result), static_cast<int>(Result::kDone));
  EXPECT_EQ(answer(), saved);
  plug->WebView().ClearRecords();
  auto second = Post(*plug, kSaveCustomHeadphone, Profile("Page Msg Big", "Co X"));
  EXPECT_EQ(static_cast<int>(second.result), static_cast<int>(Result::kSavedAs));
  EXPECT_EQ(second.detail, "Page Msg Big Co X (2)");
  EXPECT_EQ(plug->SelectedHeadphone(), "Page Msg Big Co X (2)");
  EXPECT_EQ(answer(), saved);
  plug->CloseEditor(); // the saves below send no headphone list each
  EXPECT_EQ(gHeadphoneModels.Size(), rows + 2);
  const int firstRow = gHeadphoneModels.FindByFullName("Page Msg Big Co X");
  const int secondRow = gHeadphoneModels.FindByFullName("Page Msg Big Co X (2)");
  EXPECT_EQ(firstRow, gHeadphoneModels.Find("Page Msg Big Co", "X"));
  EXPECT_EQ(secondRow, gHeadphoneModels.Find("Page Msg Big", "Co X (2)"));
  // Saved again: the same row under the same name.
  second = Post(*plug, kSaveCustomHeadphone, Profile("Page Msg Big", "Co X"));
  EXPECT_EQ(second.detail, "Page Msg Big Co X (2)");
  EXPECT_EQ(gHeadphoneModels.Size(), rows + 2);

  // Eleven words split ten ways: nine fill the name and its forms (2) to
  // (9); the tenth finds none free.
  const std::vector<std::string> words = {"Pm1", "Pm2", "Pm3", "Pm4",  "Pm5", "Pm6",
                                          "Pm7", "Pm8", "Pm9", "Pm10", "Pm11"};
  std::string fullName;
  for (const std::string& w : words)
    fullName += (fullName.empty() ? "" : " ") + w;
  const int before = gHeadphoneModels.Size();
  for (size_t split = 1; split < words.size(); ++split)
  {
    std::string brand, model;
    for (size_t i = 0; i < words.size(); ++i)
      (i < split ? brand : model) += ((i < split ? brand : model).empty() ? "" : " ") + words[i];
    SCOPED_TRACE(brand + " | " + model);
    const auto outcome = Post(*plug, kSaveCustomHeadphone, Profile(brand, model));
    if (split == 1)
    {
      EXPECT_EQ(static_cast<int>(outcome.result), static_cast<int>(Result::kDone));
    }
    else if (split <= 9)
    {
      EXPECT_EQ(static_cast<int>(outcome.result), static_cast<int>(Result::kSavedAs));
      EXPECT_EQ(outcome.detail, fullName + " (" + std::to_string(split) + ")");
    }
    else
    {
      EXPECT_EQ(static_cast<int>(outcome.result), static_cast<int>(Result::kNameTaken));
      EXPECT_EQ(outcome.detail, fullName);
    }
  }
  EXPECT_EQ(gHeadphoneModels.Size(), before + 9);

  // Read back from the files as the next start reads them, each is there
  // under its own name.
  HeadphoneTable fresh;
  EXPECT_EQ(LoadCustomHeadphoneFiles(box.path(), fresh), 11);
  for (const std::string& name : {fullName, fullName + " (2)", fullName + " (9)",
                                  std::string("Page Msg Big Co X"), std::string("Page Msg Big Co X (2)")})
    EXPECT_GE(fresh.FindByFullName(name), 0) << name;
}
