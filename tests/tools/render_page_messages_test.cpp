// Page messages delivered with --page-message, through the renderer:
// - one that has no effect is named in one warning line that says why, and changes nothing: an index that is
//   not a whole number ("103:abc", "103:") or is past the list, a text that is not JSON ("999:x", "9:{not
//   json"), a profile with an empty model, a preset name of 200 bytes, a preset or headphone that does not
//   exist ("14:Nope" makes no default, and no later run loads it), a tag the page never sends; a default
//   headphone whose name is longer than the preferences keep (128 bytes or more: never stored cut), while
//   one of 127 bytes is stored whole and plays in the next run;
// - the messages that do what they ask say nothing;
// - custom profiles whose "Brand Model" splits differently can each be chosen by name: the second is saved
//   as "<name> (2)" and says so; the tenth of one full name is not saved and says why. A model whose own name
//   holds " (" ("X (open back)") is named whole in that warning;
// - a profile with more filters than the ten bands is not saved, in the words the page's list of messages
//   uses;
// - a profile whose file name is held by a file of another profile that cannot move to its own name (that
//   name holds the user's current file of that profile), or by a damaged file, is not saved: the warning
//   names the file in the way, and the settings folder stays byte for byte;
// - a profile saved while an older file holds it says which file is played from now on and names the
//   older one, and the next run plays what was saved, whichever way the names sort and whichever file was
//   made first.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "RenderCliFixture.h"
#include "RenderJob.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
class RenderPageMessages : public vztest::RenderCliFixture
{
protected:
  void SetUp() override
  {
    vztest::RenderCliFixture::SetUp();
    WriteAudio("in.wav", Clip(48000, 2, 480, vzrender::SampleFormat::kPcm16, 0.5));
  }
  // Renders with the messages, the state saved to state.json.
  int RunMessages(const std::vector<std::string>& messages)
  {
    std::vector<std::string> args = {"--quiet", "--tail", "0", "--state-out", Path("state.json")};
    for (const std::string& m : messages)
      args.insert(args.end(), {"--page-message", m});
    args.insert(args.end(), {Path("in.wav"), Path("out.wav")});
    return Run(args);
  }
  std::string Settings(const std::string& rel = "") const
  {
    return Path("settings") + (rel.empty() ? "" : "/" + rel);
  }
  // The message that saves the custom headphone `brand` `model`.
  static std::string Profile(const std::string& brand, const std::string& model)
  {
    return "9:" + nlohmann::json{{"brand", brand}, {"model", model}, {"preamp", -3.0}}.dump();
  }
  // The warning on `message`, whose profile was saved as "<name> (2)" as
  // another profile is named `name` already.
  static std::string SavedAsSecond(const std::string& message, const std::string& name)
  {
    return "vz2-render: warning: --page-message " + message + " saved its profile as '" + name +
           " (2)', as another profile is named '" + name + "' already\n";
  }
};
} // namespace

TEST_F(RenderPageMessages, AMessageWithoutEffectSaysWhyInOneLine)
{
  const std::string last = std::to_string(vzrender::HeadphoneNames().size() - 1);
  const std::string headphones = "a whole number from -1 (none) to " + last + "; see --list-headphones)";
  const std::string presets = "in '" + Path("settings") + "/RoomPresets'";
  // One filter more than the profile's ten bands.
  const nlohmann::json elevenFilters(
      11, {{"enabled", true}, {"type", 1}, {"freq", 1000}, {"gain", -2}, {"q", 1}});
  struct Case
  {
    std::string message;
    std::string says; // after "vz2-render: warning: --page-message <message> had no effect: "
  } cases[] = {
      {"103:abc", "'abc' is not a headphone index (" + headphones},
      {"103:", "'' is not a headphone index (" + headphones},
      {"103:12abc", "'12abc' is not a headphone index (" + headphones},
      {"103:" + std::to_string(vzrender::HeadphoneNames().size()),
       "there is no headphone " + std::to_string(vzrender::HeadphoneNames().size()) + " (" + headphones},
      {"105:x", "'x' is not a speaker index (a whole number from -1 (none) to 19; see --list-speakers)"},
      {"999:x", "its text is not JSON"},
      {"999:{\"dark\":2}", "its text is not {\"dark\":\"0\"}, {\"dark\":\"1\"} or {\"dark\":\"2\"}"},
      {"9:{not json", "its text is not JSON"},
      {"9:{\"model\":\"\",\"preamp\":0}", "the profile's model name is empty"},
      {"10:" + std::string(200, 'n'), "a room preset's name has 1 to 127 bytes of UTF-8; this one has 200"},
      {"14:Nope", "there is no room preset 'Nope' " + presets},
      {"11:Nope", "there is no room preset 'Nope' " + presets},
      {"12:Nope", "there is no room preset 'Nope' " + presets},
      {"15:Nope", "there is no headphone 'Nope' (see --list-headphones)"},
      {"77:x", "the page sends no message with tag 77"},
      {"9:" + nlohmann::json{{"model", "Eleven"}, {"preamp", 0}, {"filters", elevenFilters}}.dump(),
       "its text is not a custom headphone profile (an object with \"model\", \"preamp\" and up to ten "
       "\"filters\", its texts UTF-8)"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.message.substr(0, 40));
    ASSERT_EQ(RunMessages({c.message}), 0) << mErr.str();
    const std::string shown = c.message.size() > 200 ? c.message.substr(0, 200) + "..." : c.message;
    EXPECT_EQ(mErr.str(),
              "vz2-render: warning: --page-message " + shown + " had no effect: " + c.says + "\n");
    const nlohmann::json state = StateDocument(Path("state.json"));
    EXPECT_EQ(state["headphones"], "None Flat") << "no headphone chosen";
    EXPECT_FALSE(state.contains("speakers")) << "no speaker chosen";
    EXPECT_FALSE(fs::exists(Settings())) << "nothing saved";
  }

  // No later run loads a default that was never set.
  ASSERT_EQ(Run({"--tail", "0", Path("in.wav"), Path("out.wav")}), 0);
  EXPECT_EQ(mErr.str(), "");
}

TEST_F(RenderPageMessages, MessagesThatTakeEffectSayNothing)
{
  ASSERT_EQ(
      RunMessages({"103:12", "105:3", "10:Studio", "14:Studio", "999:{\"dark\":\"1\"}", "15:None Flat"}), 0);
  EXPECT_EQ(mErr.str(), "");
  EXPECT_EQ(ReadFile(Settings("preferences.json")),
            R"({"dark":1,"defaultHeadphone":"None Flat","defaultRoomPreset":"Studio"})");
  const nlohmann::json state = StateDocument(Path("state.json"));
  EXPECT_NE(state["headphones"], "None Flat");
  EXPECT_TRUE(state.contains("speakers"));
}

TEST_F(RenderPageMessages, ADefaultHeadphoneIsNeverStoredCut)
{
  // "Custom " and 125 letters: 132 bytes, past the 127 the preferences keep;
  // one of 128 bytes is refused too, one of 127 is stored whole and plays in
  // the next run.
  for (const size_t bytes : {size_t(132), size_t(128), size_t(127)})
  {
    SCOPED_TRACE(bytes);
    const std::string model(bytes - 7, 'm');
    const std::string message = "15:Custom " + model;
    ASSERT_EQ(RunMessages({"9:{\"model\":\"" + model + "\",\"preamp\":0}", message}), 0);
    if (bytes > 127)
    {
      EXPECT_EQ(mErr.str(),
                "vz2-render: warning: --page-message " + message +
                    " had no effect: a default headphone's name has at most 127 bytes; this one has " +
                    std::to_string(bytes) + "\n");
      EXPECT_FALSE(fs::exists(Settings("preferences.json")));
      continue;
    }
    EXPECT_EQ(mErr.str(), "");
    EXPECT_EQ(ReadFile(Settings("preferences.json")),
              R"({"dark":0,"defaultHeadphone":"Custom )" + model + R"(","defaultRoomPreset":""})");
    ASSERT_EQ(RunMessages({}), 0);
    EXPECT_EQ(mErr.str(), "");
    EXPECT_EQ(StateDocument(Path("state.json"))["headphones"], "Custom " + model);
  }
}

TEST_F(RenderPageMessages, ProfilesOfOneFullNameCanEachBeChosen)
{
  ASSERT_EQ(RunMessages({Profile("Big Co", "X"), Profile("Big", "Co X")}), 0);
  EXPECT_EQ(mErr.str(), SavedAsSecond(Profile("Big", "Co X"), "Big Co X"));
  ASSERT_EQ(Run({"--list-headphones"}), 0);
  EXPECT_NE(mOut.str().find("\tBig Co X\n"), std::string::npos) << mOut.str();
  EXPECT_NE(mOut.str().find("\tBig Co X (2)\n"), std::string::npos) << mOut.str();
  for (const char* name : {"Big Co X", "Big Co X (2)"})
  {
    ASSERT_EQ(Run({"--quiet", "--tail", "0", "--headphone", name, "--state-out", Path("state.json"),
                   Path("in.wav"), Path("out.wav")}),
              0)
        << mErr.str();
    EXPECT_EQ(StateDocument(Path("state.json"))["headphones"], name);
  }

  // Eleven words split ten ways: the tenth finds no free name.
  const std::vector<std::string> words = {"W1", "W2", "W3", "W4", "W5", "W6", "W7", "W8", "W9", "W10", "W11"};
  std::vector<std::string> messages;
  for (size_t split = 1; split < words.size(); ++split)
  {
    std::string brand, model;
    for (size_t i = 0; i < words.size(); ++i)
    {
      std::string& part = i < split ? brand : model;
      part += (part.empty() ? "" : " ") + words[i];
    }
    messages.push_back(Profile(brand, model));
  }
  ASSERT_EQ(RunMessages(messages), 0);
  const std::string name = "W1 W2 W3 W4 W5 W6 W7 W8 W9 W10 W11";
  EXPECT_NE(mErr.str().find("vz2-render: warning: --page-message " + messages.back() +
                            " had no effect: the profile was not saved: '" + name + "' and '" + name +
                            " (2)' to '" + name + " (9)' all name other profiles\n"),
            std::string::npos)
      << mErr.str();
  EXPECT_NE(mErr.str().find("saved its profile as '" + name + " (9)'"), std::string::npos) << mErr.str();
  ASSERT_EQ(Run({"--list-headphones"}), 0);
  for (const std::string& listed : {name, name + " (2)", name + " (9)"})
    EXPECT_NE(mOut.str().find("\t" + listed + "\n"), std::string::npos) << listed;
  EXPECT_EQ(mOut.str().find(name + " (10)"), std::string::npos);
}

// The name already there and the name saved under are told apart at the
// number the plug-in added, not at a parenthesis of the model's own.
TEST_F(RenderPageMessages, TheSavedAsWarningNamesAModelWithItsOwnParenthesis)
{
  ASSERT_EQ(RunMessages({Profile("Big", "Co X (open back)"), Profile("Big Co", "X (open back)")}), 0);
  EXPECT_EQ(mErr.str(), SavedAsSecond(Profile("Big Co", "X (open back)"), "Big Co X (open back)"));
  ASSERT_EQ(Run({"--quiet", "--tail", "0", "--headphone", "Big Co X (open back) (2)", "--state-out",
                 Path("state.json"), Path("in.wav"), Path("out.wav")}),
            0)
      << mErr.str();
  EXPECT_EQ(StateDocument(Path("state.json"))["headphones"], "Big Co X (open back) (2)");
}

// The profile "Acme" "Test Phones 1" takes the file name "Acme Test Phones
// 1.headphone". An earlier form's file there holds the model "Acme Test
// Phones 1" of the brand "Custom", whose own file holds the user's current
// bands of it; a damaged file there may hold anything. Either stays, and so
// does every other file.
TEST_F(RenderPageMessages, AProfileNeverReplacesAFileInTheWay)
{
  const std::string inTheWay = Settings("Acme Test Phones 1.headphone");
  const std::string current = Settings("Custom Acme Test Phones 1.headphone");
  const std::string message = Profile("Acme", "Test Phones 1");
  const std::string says = "vz2-render: warning: --page-message " + message +
                           " had no effect: the profile was not saved: its file name is taken by '" +
                           inTheWay +
                           "', which holds another profile or cannot be read and is left as it is\n";
  for (const bool damaged : {false, true})
  {
    SCOPED_TRACE(damaged ? "a damaged file" : "an earlier form's file");
    fs::remove_all(Settings());
    fs::create_directories(Settings());
    WriteFile(inTheWay,
              damaged ? "{\n    \"model\": \"Acme" : R"({"model":"Acme Test Phones 1","preamp":-1})");
    WriteFile(current, R"({"model":"Acme Test Phones 1","preamp":-2,"filters":[{"enabled":true,"type":1,)"
                       R"("freq":200,"gain":-4,"q":1}]})");
    const std::string before = ReadFile(inTheWay);
    ASSERT_EQ(RunMessages({message}), 0);
    // Of the two files that hold one profile, the one named for it is
    // played, not the earlier form's.
    const std::string named =
        damaged ? "vz2-render: warning: cannot read the custom headphone file '" + inTheWay +
                      "': not JSON: syntax error at line 2, column 19; its profile is left out\n"
                : "vz2-render: warning: the custom headphone files '" + inTheWay + "' and '" + current +
                      "' both hold the profile 'Custom Acme Test Phones 1'; '" + current + "' is played, '" +
                      inTheWay + "' is left out\n";
    EXPECT_EQ(mErr.str(), named + says);
    EXPECT_EQ(ReadFile(inTheWay), before);
    EXPECT_NE(ReadFile(current).find("\"freq\":200"), std::string::npos) << "the user's bands stay";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Settings()))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names.size(), 2u) << "no file added";
  }
}

// A profile saved while an older file holds it (named before or after the
// file the save writes, made before or after that file): the save says
// which file is played from now on and names the older one, and the next
// run plays what was saved, by its samples and its state, and says so.
TEST_F(RenderPageMessages, TheNextRunPlaysTheFileASaveWrote)
{
  const std::string save = "9:{\"model\":\"Dup\",\"preamp\":-3}";
  const std::string saved = Settings("Custom Dup.headphone");
  for (const char* older : {"Custom Dup old.headphone", "Custom Dup2.headphone"})
    for (const bool savedFirst : {false, true})
    {
      SCOPED_TRACE(std::string(older) + (savedFirst ? ", saved first" : ", older first"));
      fs::remove_all(Settings());
      const std::string old = Settings(older);
      const std::string bothHold = "vz2-render: warning: the custom headphone files '" + old + "' and '" +
                                   saved + "' both hold the profile 'Custom Dup'; '" + saved +
                                   "' is played, '" + old + "' is left out\n";
      if (savedFirst)
        ASSERT_EQ(RunMessages({"9:{\"model\":\"Dup\",\"preamp\":-5}"}), 0);
      else
        fs::create_directories(Settings());
      WriteFile(old, R"({"model":"Dup","preamp":-7})");
      ASSERT_EQ(RunMessages({save}), 0);
      EXPECT_EQ(mErr.str(), (savedFirst ? bothHold : "") + "vz2-render: warning: --page-message " + save +
                                " saved its profile in '" + saved + "', which is played from now on; '" +
                                old + "' also holds this profile and is left out\n");

      ASSERT_EQ(Run({"--quiet", "--tail", "0", "--room", "off", "--headphone", "Custom Dup", "--state-out",
                     Path("next.state"), Path("in.wav"), Path("out.wav")}),
                0);
      EXPECT_EQ(mErr.str(), bothHold);
      EXPECT_EQ(ParamValue(StateDocument(Path("next.state")), "Headphone gain"), -3.0);
      // The impulse of 0.5 comes out at -3 dB: no band plays.
      EXPECT_NEAR(ReadBack("out.wav").samples.at(0), 0.5 * std::pow(10.0, -3.0 / 20.0), 1e-4);
    }
}
