// File names: longer than ten bytes and ending ".headphone" byte for byte.
// File rules: defaults for absent keys, first ten filters, "filters" not an array gives defaults, wrong types
// skip the file; frequency, gain and Q held to the band parameters' ranges. Loading a folder: profiles enter
// by AddOrReplace (built-in rows replaced in place, duplicates keep one row, a second load adds nothing); bad
// files leave the table alone. Of files holding one profile, the one a save of it writes is played, in any
// listing order, and each other one is named; a save names the other files that hold its profile (not a
// link to its own file, nor its own file under another letter case on Windows). Message
// rules: "model" and "preamp" required, filter keys required, "filters" absent becomes null in the written
// document. Writing: exact bytes (indent four, sorted keys at every level), the model text stays as typed
// while the file name is a safe stem, invalid UTF-8 writes nothing. Loading names each file it skips, once,
// with the reason (which value of which filter, not JSON, empty, a folder, not a regular file, a link to
// nowhere). One full name split ten ways: the file layer's own names, the plain one and "(2)" to "(9)", and
// the tenth refused with the folder unchanged. A file in the way of a save (another profile that cannot move,
// a damaged file, one of no model, a folder, a FIFO) is never replaced: nothing is written, the file is
// named, and a FIFO is never written nor waited on; so is an earlier form's file whose profile's own name is
// held by a folder, a FIFO or a link to itself, each left as it is. A profile whose file would pass the 1 MiB
// the program writes is not saved; one of exactly 1 MiB is, and reads back. The encoded file of another full
// name that bears a model's old file name stays. A settings folder its user may not search (modes 000, 200,
// 400; as the user nobody) fails a save with "Permission denied" and names no file in the way; a file that
// cannot be read in one that is searched (300) is in the way.
#include "CustomHeadphoneFiles.h"
#include "UserFileIO.h"
#include "UserFileJson.h"
#include "UserFileNames.h"
#include "ModelTables.h"
#include "SandboxFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#if !defined(_WIN32)
#include "FileKinds.h"
#endif

namespace
{
void ExpectDefaultFilter(const EqPoint& p)
{
  EXPECT_FALSE(p.enabled);
  EXPECT_EQ(p.type, 0);
  EXPECT_EQ(p.freq, 1000);
  EXPECT_EQ(p.gain, 0.0f);
  EXPECT_EQ(p.q, 1.0f);
}

std::vector<std::string> FileNames(const std::string& folder)
{
  std::vector<std::string> names;
  for (const auto& [name, what] : vztest::SnapshotTree(folder))
    names.push_back(name);
  return names;
}

std::string Filters(int count)
{
  std::string text = "[";
  for (int i = 0; i < count; ++i)
    text += (i ? "," : "") + std::string(R"({"enabled":true,"type":1,"freq":)") +
            std::to_string(100 * (i + 1)) + R"(,"gain":-1.5,"q":2})";
  return text + "]";
}
} // namespace

TEST(CustomHeadphoneFiles, FileNameRules)
{
  EXPECT_TRUE(IsCustomHeadphoneFileName("x.headphone"));
  EXPECT_FALSE(IsCustomHeadphoneFileName(".headphone"));
  EXPECT_FALSE(IsCustomHeadphoneFileName("X.HEADPHONE"));
  EXPECT_FALSE(IsCustomHeadphoneFileName("x.headphone.bak"));
}

TEST(CustomHeadphoneFiles, FileRules)
{
  HeadphoneModel p;
  ASSERT_EQ(ParseCustomHeadphoneFile(R"({"model":"Solo"})", p), HeadphoneFileParse::kProfile);
  EXPECT_EQ(p.brand, "Custom");
  EXPECT_EQ(p.model, "Solo");
  EXPECT_EQ(p.image, "");
  EXPECT_EQ(p.preamp, 0.0f);
  for (const EqPoint& f : p.filters)
    ExpectDefaultFilter(f);

  ASSERT_EQ(
      ParseCustomHeadphoneFile(R"({"brand":"B","model":"M","preamp":true,"filters":)" + Filters(12) + "}", p),
      HeadphoneFileParse::kProfile);
  EXPECT_EQ(p.preamp, 1.0f);
  EXPECT_EQ(p.filters[9].freq, 1000) << "tenth of twelve entries";
  EXPECT_TRUE(p.filters[9].enabled);
  EXPECT_EQ(p.filters[0].freq, 100);

  ASSERT_EQ(ParseCustomHeadphoneFile(R"({"model":"M","filters":[{"freq":99.9,"type":true}]})", p),
            HeadphoneFileParse::kProfile);
  EXPECT_EQ(p.filters[0].freq, 99);
  EXPECT_EQ(p.filters[0].type, 1);
  EXPECT_FALSE(p.filters[0].enabled);
  ExpectDefaultFilter(p.filters[1]);

  ASSERT_EQ(ParseCustomHeadphoneFile(R"({"model":"M","filters":{"0":{"freq":5}}})", p),
            HeadphoneFileParse::kProfile);
  for (const EqPoint& f : p.filters)
    ExpectDefaultFilter(f);

  const char* skipped[] = {
      R"({"model":"M","filters":[{"enabled":1}]})",
      R"({"model":"M","filters":[5]})",
      R"({"model":5})",
      R"({"model":"M","preamp":"3"})",
      R"({"model":"M","brand":null})",
      R"({"model":"M","filters":[{"freq":1e20}]})",
      R"({"model":"M","preamp":1e300})",
      "",
      "{",
  };
  for (const char* text : skipped)
    EXPECT_EQ(ParseCustomHeadphoneFile(text, p), HeadphoneFileParse::kInvalid) << text;
  EXPECT_EQ(ParseCustomHeadphoneFile(R"({"brand":"B"})", p), HeadphoneFileParse::kNoModel);
  EXPECT_EQ(ParseCustomHeadphoneFile(R"([1])", p), HeadphoneFileParse::kNoModel);
}

TEST(CustomHeadphoneFiles, ValuesHeldToBandRanges)
{
  // {freq, gain, q} as written -> as read: the band parameters' ranges, whether the filter is on or off;
  // in a file, and in the page's message, whose file text then reads back as the record it played.
  struct Case
  {
    const char* filter;
    int freq;
    float gain;
    float q;
  };
  const Case cases[] = {
      {R"({"enabled":true,"freq":50000,"gain":40,"q":12})", 20000, 20.0f, 8.0f},
      {R"({"enabled":false,"freq":-5,"gain":-40.5,"q":0})", 20, -20.0f, 0.1f},
      {R"({"freq":19,"gain":-20,"q":0.05})", 20, -20.0f, 0.1f},
      {R"({"freq":20000,"gain":19.9,"q":8})", 20000, 19.9f, 8.0f},
      {R"({"freq":105,"gain":-3.4,"q":0.7})", 105, -3.4f, 0.7f},
  };
  for (const Case& c : cases)
  {
    HeadphoneModel p;
    ASSERT_EQ(ParseCustomHeadphoneFile(std::string(R"({"model":"M","filters":[)") + c.filter + "]}", p),
              HeadphoneFileParse::kProfile)
        << c.filter;
    EXPECT_EQ(p.filters[0].freq, c.freq) << c.filter;
    EXPECT_EQ(p.filters[0].gain, c.gain) << c.filter;
    EXPECT_EQ(p.filters[0].q, c.q) << c.filter;
    ExpectDefaultFilter(p.filters[1]);

    std::string entry = c.filter;
    if (entry.find("enabled") == std::string::npos)
      entry.insert(1, R"("enabled":true,"type":1,)");
    else
      entry.insert(1, R"("type":1,)");
    nlohmann::json doc;
    HeadphoneModel sent, back;
    ASSERT_TRUE(
        ParseCustomHeadphoneMessage(R"({"model":"M","preamp":0,"filters":[)" + entry + "]}", doc, sent))
        << entry;
    EXPECT_EQ(sent.filters[0].freq, c.freq) << entry;
    EXPECT_EQ(sent.filters[0].gain, c.gain) << entry;
    EXPECT_EQ(sent.filters[0].q, c.q) << entry;
    // A limit the message crossed is written as the range states it.
    const nlohmann::json& written = doc["filters"][0];
    if (c.q == 0.1f)
    {
      EXPECT_EQ(written["q"].dump(), "0.1") << entry;
    }
    if (c.q == 8.0f)
    {
      EXPECT_EQ(written["q"].dump(), entry.find("\"q\":8") == std::string::npos ? "8.0" : "8") << entry;
    }
    ASSERT_EQ(ParseCustomHeadphoneFile(doc.dump(4), back), HeadphoneFileParse::kProfile) << entry;
    EXPECT_EQ(back.filters[0].freq, c.freq) << entry;
    EXPECT_EQ(back.filters[0].gain, c.gain) << entry;
    EXPECT_EQ(back.filters[0].q, c.q) << entry;
  }
}

TEST(CustomHeadphoneFiles, LoadFolderIntoTable)
{
  HeadphoneTable table;
  table.Reset(gHeadphoneModels.Snapshot());
  ASSERT_EQ(table.Size(), kBuiltInHeadphoneCount);
  HeadphoneModel builtIn;
  ASSERT_TRUE(table.Get(5, builtIn));

  vztest::SandboxFolder box;
  vztest::WriteText(box / "a.headphone", R"({"brand":"Mine","model":"One","preamp":-2})");
  vztest::WriteText(box / "b.headphone", R"({"brand":"Mine","model":"One","preamp":-4})");
  vztest::WriteText(box / "builtin.headphone", R"({"brand":")" + builtIn.brand + R"(","model":")" +
                                                   builtIn.model + R"(","preamp":7.5})");
  vztest::WriteText(box / "bad.headphone", R"({"model":"Bad","filters":[{"enabled":1}]})");
  vztest::WriteText(box / "empty.headphone", "");
  vztest::WriteText(box / ".headphone", R"({"model":"Hidden"})");
  vztest::WriteText(box / "upper.HEADPHONE", R"({"model":"Upper"})");
  vztest::MakeFolder(box / "dir.headphone");
#if !defined(_WIN32)
  mkfifo((box / "fifo.headphone").c_str(), 0600); // must not block the reader
#endif

  EXPECT_EQ(LoadCustomHeadphoneFiles(box.path(), table), 2);
  EXPECT_EQ(table.Size(), kBuiltInHeadphoneCount + 1);
  HeadphoneModel row;
  ASSERT_TRUE(table.Get(5, row));
  EXPECT_EQ(row.preamp, 7.5f) << "built-in row replaced in place";
  const int mine = table.Find("Mine", "One");
  EXPECT_EQ(mine, kBuiltInHeadphoneCount);
  ASSERT_TRUE(table.Get(mine, row));
  EXPECT_EQ(row.preamp, -4.0f) << "of two files named for neither, the last in name order";
  EXPECT_EQ(table.Find("Custom", "Bad"), -1);
  EXPECT_EQ(table.Find("Custom", "Hidden"), -1);
  EXPECT_EQ(table.Find("Custom", "Upper"), -1);

  // A second instance reads the same files: no row is added.
  EXPECT_EQ(LoadCustomHeadphoneFiles(box.path(), table), 2);
  EXPECT_EQ(table.Size(), kBuiltInHeadphoneCount + 1);

  EXPECT_EQ(LoadCustomHeadphoneFiles(box / "missing", table), -1);
  EXPECT_EQ(LoadCustomHeadphoneFiles("", table), -1);
}

// Of several files that hold one profile, the one a save of it writes is
// played, whatever order the folder lists them in: "<brand> <model>", then
// its "(2)" to "(9)" forms, the first before the later, then the model's own
// names of earlier saves (encoded before "/" made "_"), then the last in
// name order. Each other file is named, with the one played. The other
// names of a case sort both before and after the one played (but where the
// last in name order is played).
TEST(CustomHeadphoneFiles, OfFilesHoldingOneProfileTheOneASaveWritesIsPlayed)
{
  const struct
  {
    std::string model;
    std::vector<std::string> files; // the one played first
  } cases[] = {
      {"Dup", {"Custom Dup.headphone", "Custom Dup old.headphone", "Custom Dup2.headphone"}},
      {"Dup",
       {"Custom Dup (2).headphone", "Custom Dup (1).headphone", "Custom Dup (3).headphone", "zz.headphone"}},
      {"Dup", {"Custom Dup.headphone", "Custom Dup (2).headphone", "Dup.headphone"}},
      {"Dup", {"Dup.headphone", "Dup old.headphone", "zz.headphone"}},
      {"A/B", {"A%2FB.headphone", "A_B.headphone", "A#B.headphone"}},
      {"Dup", {"two.headphone", "one.headphone"}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.files[0]);
    vztest::SandboxFolder box;
    for (size_t i = 0; i < c.files.size(); ++i)
      ASSERT_TRUE(vztest::WriteText(box / c.files[i],
                                    nlohmann::json{{"model", c.model}, {"preamp", -float(i)}}.dump()));
    std::vector<std::string> listed = c.files;
    for (const bool reversed : {false, true})
    {
      if (reversed)
        std::reverse(listed.begin(), listed.end());
      HeadphoneTable table;
      std::vector<UserFileProblem> problems;
      EXPECT_EQ(EnterCustomHeadphoneFiles(box.path(), listed, table, &problems), 1);
      ASSERT_EQ(table.Size(), 1);
      HeadphoneModel row;
      ASSERT_TRUE(table.Get(0, row));
      EXPECT_EQ(row.preamp, 0.0f) << "the first file of the case is played";
      std::vector<std::string> leftOut(c.files.begin() + 1, c.files.end());
      std::sort(leftOut.begin(), leftOut.end());
      ASSERT_EQ(problems.size(), leftOut.size());
      for (size_t i = 0; i < leftOut.size(); ++i)
      {
        EXPECT_EQ(problems[i].kind, UserFileProblem::Kind::kSameProfile);
        EXPECT_EQ(problems[i].path, box / leftOut[i]);
        EXPECT_EQ(problems[i].other, box / c.files[0]);
        EXPECT_EQ(problems[i].reason, "Custom " + c.model);
      }
    }
    // The folder as the file system lists it gives the same.
    HeadphoneTable table;
    EXPECT_EQ(LoadCustomHeadphoneFiles(box.path(), table), 1);
    HeadphoneModel row;
    ASSERT_TRUE(table.Get(0, row));
    EXPECT_EQ(row.preamp, 0.0f);
  }
}

// A save names the other files that hold its profile, in name order (not
// an earlier form's file, which it removes, nor a link to its own file),
// and its file is the one played from then on.
TEST(CustomHeadphoneFiles, ASaveNamesTheOtherFilesOfItsProfile)
{
  vztest::SandboxFolder box;
  for (const char* name : {"zz.headphone", "Custom Dup old.headphone", "Dup.headphone"})
    ASSERT_TRUE(vztest::WriteText(box / name, R"({"model":"Dup","preamp":-7})"));
  ASSERT_TRUE(vztest::WriteText(box / "Other.headphone", R"({"model":"Other","preamp":-7})"));
#if !defined(_WIN32)
  ASSERT_EQ(symlink("Custom Dup.headphone", (box / "link.headphone").c_str()), 0);
#endif
  HeadphoneFileSaved saved;
  ASSERT_EQ(WriteCustomHeadphoneFile(box.path(), {{"model", "Dup"}, {"preamp", -3}}, nullptr, &saved),
            HeadphoneFileWrite::kWritten);
  EXPECT_EQ(saved.path, box / "Custom Dup.headphone");
  EXPECT_EQ(saved.sameProfile,
            (std::vector<std::string>{box / "Custom Dup old.headphone", box / "zz.headphone"}));
  EXPECT_FALSE(vztest::Exists(box / "Dup.headphone"));
  HeadphoneTable table;
  LoadCustomHeadphoneFiles(box.path(), table);
  HeadphoneModel row;
  ASSERT_TRUE(table.Get(table.Find("Custom", "Dup"), row));
  EXPECT_EQ(row.preamp, -3.0f);

  // Alone, it names none.
  vztest::SandboxFolder alone;
  ASSERT_EQ(WriteCustomHeadphoneFile(alone.path(), {{"model", "Dup"}, {"preamp", -3}}, nullptr, &saved),
            HeadphoneFileWrite::kWritten);
  EXPECT_EQ(saved.path, alone / "Custom Dup.headphone");
  EXPECT_EQ(saved.sameProfile, std::vector<std::string>{});
#if defined(_WIN32)

  // Beside its own file under another letter case, which Windows takes as
  // the same name, it names none either.
  vztest::SandboxFolder cased;
  ASSERT_TRUE(vztest::WriteText(cased / "custom DUP.headphone", R"({"model":"Dup","preamp":-7})"));
  ASSERT_EQ(WriteCustomHeadphoneFile(cased.path(), {{"model", "Dup"}, {"preamp", -3}}, nullptr, &saved),
            HeadphoneFileWrite::kWritten);
  EXPECT_EQ(saved.sameProfile, std::vector<std::string>{});
#endif
}

TEST(CustomHeadphoneFiles, MessageRules)
{
  nlohmann::json doc;
  HeadphoneModel p;
  ASSERT_TRUE(ParseCustomHeadphoneMessage(R"({"model":"M","preamp":0,"image":""})", doc, p));
  EXPECT_EQ(p.brand, "Custom");
  ASSERT_TRUE(doc.contains("filters"));
  EXPECT_TRUE(doc["filters"].is_null());
  EXPECT_FALSE(doc.contains("brand")) << "an absent brand stays absent in the document";

  ASSERT_TRUE(
      ParseCustomHeadphoneMessage(R"({"model":"M","preamp":0,"filters":)" + Filters(6) + "}", doc, p));
  EXPECT_TRUE(p.filters[5].enabled);
  ExpectDefaultFilter(p.filters[6]);
  ASSERT_TRUE(ParseCustomHeadphoneMessage(R"({"model":"M","preamp":0,"filters":{}})", doc, p));

  // Ten filters fill the ten bands; an eleventh would be saved and never played.
  ASSERT_TRUE(
      ParseCustomHeadphoneMessage(R"({"model":"M","preamp":0,"filters":)" + Filters(10) + "}", doc, p));
  EXPECT_TRUE(p.filters[9].enabled);
  EXPECT_FALSE(
      ParseCustomHeadphoneMessage(R"({"model":"M","preamp":0,"filters":)" + Filters(11) + "}", doc, p));

  const char* refused[] = {
      R"({"model":"M"})",                                         // no preamp
      R"({"preamp":0})",                                          // no model
      R"({"model":"M","preamp":0,"filters":[{"enabled":true}]})", // filter keys missing
      R"({"model":"M","preamp":0,"filters":{"a":1}})",
      R"({"model":"M","preamp":0,"filters":3})",
      R"({"model":"M","preamp":0,"brand":7})",
      R"([])",
      "nope",
  };
  for (const char* text : refused)
    EXPECT_FALSE(ParseCustomHeadphoneMessage(text, doc, p)) << text;
}

TEST(CustomHeadphoneFiles, WrittenFileBytesAndNames)
{
  vztest::SandboxFolder box;
  nlohmann::json doc;
  HeadphoneModel p;
  ASSERT_TRUE(ParseCustomHeadphoneMessage(
      R"({"model":"A/B","preamp":-3,"image":"","extra":1,"filters":[{"q":0.5,"gain":2,"freq":100,"type":1,"enabled":true}]})",
      doc, p));
  ASSERT_EQ(WriteCustomHeadphoneFile(box.path(), doc), HeadphoneFileWrite::kWritten);
  EXPECT_EQ(vztest::ReadText(box / "Custom A%2FB.headphone"), "{\n"
                                                              "    \"extra\": 1,\n"
                                                              "    \"filters\": [\n"
                                                              "        {\n"
                                                              "            \"enabled\": true,\n"
                                                              "            \"freq\": 100,\n"
                                                              "            \"gain\": 2,\n"
                                                              "            \"q\": 0.5,\n"
                                                              "            \"type\": 1\n"
                                                              "        }\n"
                                                              "    ],\n"
                                                              "    \"image\": \"\",\n"
                                                              "    \"model\": \"A/B\",\n"
                                                              "    \"preamp\": -3\n"
                                                              "}");
  // Read back at the next start: the model keeps its slash.
  HeadphoneTable table;
  EXPECT_EQ(LoadCustomHeadphoneFiles(box.path(), table), 1);
  EXPECT_EQ(table.Find("Custom", "A/B"), 0);

  nlohmann::json noFilters;
  ASSERT_TRUE(ParseCustomHeadphoneMessage(R"({"model":"N","preamp":0})", noFilters, p));
  ASSERT_EQ(WriteCustomHeadphoneFile(box.path(), noFilters), HeadphoneFileWrite::kWritten);
  EXPECT_EQ(vztest::ReadText(box / "Custom N.headphone"),
            "{\n    \"filters\": null,\n    \"model\": \"N\",\n    \"preamp\": 0\n}");
}

TEST(CustomHeadphoneFiles, RefusedWritesTouchNothing)
{
  vztest::SandboxFolder box;
  vztest::WriteText(box / "Custom Keep.headphone", "old");
  nlohmann::json doc = {{"model", "Keep"}, {"preamp", 0}, {"image", "\xDC"}};
  EXPECT_EQ(WriteCustomHeadphoneFile(box.path(), doc), HeadphoneFileWrite::kNotUtf8);
  EXPECT_EQ(vztest::ReadText(box / "Custom Keep.headphone"), "old");

  for (const std::string& model : {std::string(), std::string(kMaxEncodedStemBytes + 1, 'x')})
  {
    nlohmann::json bad = {{"model", model}, {"preamp", 0}};
    EXPECT_EQ(WriteCustomHeadphoneFile(box.path(), bad), HeadphoneFileWrite::kRejectedName) << model;
  }
  EXPECT_EQ(vztest::SnapshotTree(box.path()).size(), 1u);
}

// Every model text gets a file of its own and reads back as itself: the
// names a user meets ("HD 600: mod", "A/B" beside "A_B", a device name).
TEST(CustomHeadphoneFiles, EveryNameSavedApartAndReadBack)
{
  vztest::SandboxFolder box;
  const std::vector<std::string> models = {"HD 600: mod", "A/B", "A_B",   "A\\B", "q? * \" < > |",
                                           "CON",         "..",  " pad.", "50%",  "Bass \xC3\xBC"};
  for (size_t i = 0; i < models.size(); ++i)
  {
    const nlohmann::json doc = {{"model", models[i]}, {"preamp", static_cast<double>(i)}};
    ASSERT_EQ(WriteCustomHeadphoneFile(box.path(), doc), HeadphoneFileWrite::kWritten) << models[i];
  }
  EXPECT_EQ(vztest::SnapshotTree(box.path()).size(), models.size());
  HeadphoneTable table;
  EXPECT_EQ(LoadCustomHeadphoneFiles(box.path(), table), static_cast<int>(models.size()));
  for (size_t i = 0; i < models.size(); ++i)
  {
    const int row = table.Find("Custom", models[i]);
    ASSERT_GE(row, 0) << models[i];
    HeadphoneModel m;
    ASSERT_TRUE(table.Get(row, m));
    EXPECT_EQ(m.preamp, static_cast<float>(i)) << models[i] << ": its own file, not another's";
  }
}

// Files written before the encoding still load; saving the same model again
// replaces the old file, so the older profile cannot come back after it.
// Another model's file of the old name stays, and so does the encoded file
// of another full name ("X Y%3AZ.headphone" of "X" "Y:Z") that bears the old
// name of the model "X Y%3AZ".
TEST(CustomHeadphoneFiles, FilesWrittenBeforeTheEncoding)
{
  vztest::SandboxFolder box;
  vztest::WriteText(box / "A_B.headphone", R"({"model":"A/B","preamp":-1})");
  vztest::WriteText(box / "50%.headphone", R"({"model":"50%","preamp":-2})");
  vztest::WriteText(box / "X_Y.headphone", R"({"model":"X_Y","preamp":-3})");
  const std::string encoded = R"({"brand":"X","model":"Y:Z","preamp":-4})";
  vztest::WriteText(box / "X Y%3AZ.headphone", encoded);
  HeadphoneTable table;
  EXPECT_EQ(LoadCustomHeadphoneFiles(box.path(), table), 4);
  EXPECT_GE(table.Find("Custom", "A/B"), 0);
  EXPECT_GE(table.Find("Custom", "50%"), 0);

  for (const char* model : {"A/B", "50%", "X/Y", "X Y%3AZ"})
  {
    const nlohmann::json doc = {{"model", model}, {"preamp", 5}};
    ASSERT_EQ(WriteCustomHeadphoneFile(box.path(), doc), HeadphoneFileWrite::kWritten);
  }
  EXPECT_FALSE(vztest::Exists(box / "A_B.headphone"));
  EXPECT_FALSE(vztest::Exists(box / "50%.headphone"));
  EXPECT_TRUE(vztest::Exists(box / "X_Y.headphone"));
  EXPECT_EQ(vztest::ReadText(box / "X Y%3AZ.headphone"), encoded);
  HeadphoneTable again;
  EXPECT_EQ(LoadCustomHeadphoneFiles(box.path(), again), 6);
  for (const char* model : {"A/B", "50%", "X/Y", "X Y%3AZ"})
  {
    HeadphoneModel m;
    ASSERT_TRUE(again.Get(again.Find("Custom", model), m));
    EXPECT_EQ(m.preamp, 5.0f) << model;
  }
  EXPECT_GE(again.Find("X", "Y:Z"), 0);
}

// Two brands with one model name keep a file each, saved in either order,
// and both come back at the next start; saving one again rewrites its own
// file only. A profile in a file named by the model alone (the earlier form)
// still loads; saving the same brand and model again replaces that file,
// while one of another brand stays, and one that bears the name the new
// file takes moves to its own name first.
TEST(CustomHeadphoneFiles, BrandsSharingAModelNameKeepTheirFiles)
{
  for (const bool acmeFirst : {true, false})
  {
    SCOPED_TRACE(acmeFirst ? "Acme first" : "Other first");
    vztest::SandboxFolder box;
    const nlohmann::json acme = {{"brand", "Acme"}, {"model", "Test Phones 1"}, {"preamp", -1}};
    const nlohmann::json other = {{"brand", "Other"}, {"model", "Test Phones 1"}, {"preamp", -2}};
    for (const nlohmann::json* doc : acmeFirst ? std::vector{&acme, &other} : std::vector{&other, &acme})
      ASSERT_EQ(WriteCustomHeadphoneFile(box.path(), *doc), HeadphoneFileWrite::kWritten);
    nlohmann::json acmeAgain = acme;
    acmeAgain["preamp"] = -3;
    ASSERT_EQ(WriteCustomHeadphoneFile(box.path(), acmeAgain), HeadphoneFileWrite::kWritten);
    EXPECT_EQ(FileNames(box.path()),
              (std::vector<std::string>{"Acme Test Phones 1.headphone", "Other Test Phones 1.headphone"}));
    HeadphoneTable table;
    EXPECT_EQ(LoadCustomHeadphoneFiles(box.path(), table), 2);
    HeadphoneModel m;
    ASSERT_TRUE(table.Get(table.Find("Acme", "Test Phones 1"), m));
    EXPECT_EQ(m.preamp, -3.0f);
    ASSERT_TRUE(table.Get(table.Find("Other", "Test Phones 1"), m));
    EXPECT_EQ(m.preamp, -2.0f);
  }

  vztest::SandboxFolder box;
  vztest::WriteText(box / "Test Phones 1.headphone",
                    R"({"brand":"Acme","model":"Test Phones 1","preamp":-1})");
  vztest::WriteText(box / "Mine.headphone", R"({"brand":"Other","model":"Test Phones 1","preamp":-2})");
  vztest::WriteText(box / "Big Co X.headphone", R"({"model":"Big Co X","preamp":-4})");
  HeadphoneTable before;
  EXPECT_EQ(LoadCustomHeadphoneFiles(box.path(), before), 3);
  EXPECT_GE(before.Find("Acme", "Test Phones 1"), 0);
  EXPECT_GE(before.Find("Custom", "Big Co X"), 0);

  ASSERT_EQ(
      WriteCustomHeadphoneFile(box.path(), {{"brand", "Acme"}, {"model", "Test Phones 1"}, {"preamp", 5}}),
      HeadphoneFileWrite::kWritten);
  ASSERT_EQ(WriteCustomHeadphoneFile(box.path(), {{"brand", "Big Co"}, {"model", "X"}, {"preamp", 6}}),
            HeadphoneFileWrite::kWritten);
  EXPECT_FALSE(vztest::Exists(box / "Test Phones 1.headphone"));
  EXPECT_TRUE(vztest::Exists(box / "Mine.headphone"));
  EXPECT_TRUE(vztest::Exists(box / "Custom Big Co X.headphone"));
  // The same full name split at another space: a file of its own, and each
  // saved again rewrites its own.
  for (const char* brand : {"Big", "Big Co", "Big"})
    ASSERT_EQ(WriteCustomHeadphoneFile(box.path(), {{"brand", brand},
                                                    {"model", std::string(brand) == "Big" ? "Co X" : "X"},
                                                    {"preamp", std::string(brand) == "Big" ? 7 : 6}}),
              HeadphoneFileWrite::kWritten);
  EXPECT_EQ(FileNames(box.path()),
            (std::vector<std::string>{"Acme Test Phones 1.headphone", "Big Co X (2).headphone",
                                      "Big Co X.headphone", "Custom Big Co X.headphone", "Mine.headphone"}));
  HeadphoneTable after;
  EXPECT_EQ(LoadCustomHeadphoneFiles(box.path(), after), 5);
  const struct
  {
    const char* brand;
    const char* model;
    float preamp;
  } expected[] = {{"Acme", "Test Phones 1", 5},
                  {"Other", "Test Phones 1", -2},
                  {"Custom", "Big Co X", -4},
                  {"Big Co", "X", 6},
                  {"Big", "Co X", 7}};
  for (const auto& e : expected)
  {
    HeadphoneModel m;
    ASSERT_TRUE(after.Get(after.Find(e.brand, e.model), m)) << e.brand << " " << e.model;
    EXPECT_EQ(m.preamp, e.preamp) << e.brand << " " << e.model;
  }
}

TEST(CustomHeadphoneFiles, LoadingNamesEachFileItSkips)
{
  vztest::SandboxFolder box;
  const std::map<std::string, std::string> damaged = {
      {"enabled.headphone", R"({"model":"Bad","filters":[{"enabled":1}]})"},
      {"gain.headphone", R"({"model":"G","filters":[{},{},{"gain":"x"}]})"},
      {"entry.headphone", R"({"model":"F","filters":[{},7]})"},
      {"preamp.headphone", R"({"model":"P","preamp":1e300})"},
      {"brand.headphone", R"({"brand":5,"model":"B"})"},
      {"nomodel.headphone", R"({"brand":"X"})"},
      {"array.headphone", "[1]"},
      {"empty.headphone", ""},
      {"Custom Junk.headphone", "{\n    \"model\": \"Junk\",\n    \"preamp\": -3\n"},
  };
  for (const auto& [name, text] : damaged)
    ASSERT_TRUE(vztest::WriteText(box / name, text));
  ASSERT_TRUE(vztest::WriteText(box / "good.headphone", R"({"brand":"Mine","model":"Good"})"));
  ASSERT_TRUE(vztest::WriteText(box / "notes.txt", "{"));
  ASSERT_TRUE(vztest::MakeFolder(box / "dir.headphone"));
#if !defined(_WIN32)
  ASSERT_EQ(mkfifo((box / "fifo.headphone").c_str(), 0600), 0);
  ASSERT_EQ(symlink("nowhere", (box / "gone.headphone").c_str()), 0);
#endif

  HeadphoneTable table;
  std::vector<UserFileProblem> problems;
  EXPECT_EQ(LoadCustomHeadphoneFiles(box.path(), table, &problems), 1);
  EXPECT_EQ(table.Size(), 1);
  std::map<std::string, std::string> said;
  for (const UserFileProblem& p : problems)
    EXPECT_TRUE(said.emplace(p.path, p.reason).second) << p.path << " named twice";
  std::map<std::string, std::string> expected = {
      {box / "enabled.headphone", "\"enabled\" of filter 1 is not true or false"},
      {box / "gain.headphone", "\"gain\" of filter 3 is not a number"},
      {box / "entry.headphone", "filter 2 is not a JSON object"},
      {box / "preamp.headphone", "\"preamp\" is out of range"},
      {box / "brand.headphone", "\"brand\" is not a string"},
      {box / "nomodel.headphone", "\"model\" is missing"},
      {box / "array.headphone", "it is not a JSON object"},
      {box / "empty.headphone", "it is empty"},
      {box / "Custom Junk.headphone", "not JSON: syntax error at line 4, column 1"},
      {box / "dir.headphone", "it is a folder"},
  };
#if !defined(_WIN32)
  expected[box / "fifo.headphone"] = "it is not a regular file";
  expected[box / "gone.headphone"] = "No such file or directory";
#endif
  EXPECT_EQ(said, expected);
}

// The file layer's own naming, written straight through the writer: one full
// name split at each of its ten spaces takes the plain name, then "(2)" to
// "(9)", each file holding its own split; the tenth finds no name and
// changes nothing.
TEST(CustomHeadphoneFiles, OneFullNameSplitTenWaysTakesNineNames)
{
  vztest::SandboxFolder box;
  const std::vector<std::string> words = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"};
  const std::string fullName = "A B C D E F G H I J K";
  for (size_t split = 1; split < words.size(); ++split)
  {
    std::string brand, model;
    for (size_t i = 0; i < words.size(); ++i)
    {
      std::string& part = i < split ? brand : model;
      part += (part.empty() ? "" : " ") + words[i];
    }
    SCOPED_TRACE("brand \"" + brand + "\", model \"" + model + "\"");
    const nlohmann::json doc = {{"brand", brand}, {"model", model}, {"preamp", -static_cast<double>(split)}};
    if (split == 10)
    {
      const auto before = vztest::SnapshotTree(box.path());
      EXPECT_EQ(WriteCustomHeadphoneFile(box.path(), doc), HeadphoneFileWrite::kNoFileName);
      EXPECT_EQ(vztest::SnapshotTree(box.path()), before);
      continue;
    }
    ASSERT_EQ(WriteCustomHeadphoneFile(box.path(), doc), HeadphoneFileWrite::kWritten);
    const std::string file =
        box / (fullName + (split == 1 ? std::string() : " (" + std::to_string(split) + ")") + ".headphone");
    HeadphoneModel read;
    ASSERT_EQ(ParseCustomHeadphoneFile(vztest::ReadText(file), read), HeadphoneFileParse::kProfile) << file;
    EXPECT_EQ(read.brand, brand);
    EXPECT_EQ(read.model, model);
  }
  EXPECT_EQ(vztest::SnapshotTree(box.path()).size(), 9u);
}

// A file that is read but not played whole is named, and its profile still
// enters: one with more filters than the ten bands (its first ten play), and
// one of two files that hold one brand and model (the other is played),
// which names both files. Two splits of one full name are
// two profiles, and are not named.
TEST(CustomHeadphoneFiles, LoadingNamesAFilePlayedInPartAndOneLeftOut)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(vztest::WriteText(box / "Custom Eleven.headphone",
                                R"({"model":"Eleven","preamp":-1,"filters":)" + Filters(11) + "}"));
  ASSERT_TRUE(vztest::WriteText(box / "Custom Ten.headphone",
                                R"({"model":"Ten","preamp":-1,"filters":)" + Filters(10) + "}"));
  ASSERT_TRUE(vztest::WriteText(box / "one.headphone", R"({"brand":"Mine","model":"Same","preamp":1})"));
  ASSERT_TRUE(vztest::WriteText(box / "two.headphone", R"({"brand":"Mine","model":"Same","preamp":2})"));
  ASSERT_TRUE(vztest::WriteText(box / "Big Co X.headphone", R"({"brand":"Big Co","model":"X"})"));
  ASSERT_TRUE(vztest::WriteText(box / "Big Co X (2).headphone", R"({"brand":"Big","model":"Co X"})"));

  HeadphoneTable table;
  std::vector<UserFileProblem> problems;
  EXPECT_EQ(LoadCustomHeadphoneFiles(box.path(), table, &problems), 5);
  HeadphoneModel eleven;
  ASSERT_TRUE(table.Get(table.Find("Custom", "Eleven"), eleven));
  EXPECT_EQ(eleven.filters[9].freq, 1000) << "the tenth filter plays";

  // In name order: neither of the two files is named for the profile, so
  // the last in name order plays.
  const std::vector<std::string> order = {"one.headphone", "two.headphone"};
  ASSERT_EQ(problems.size(), 2u);
  const UserFileProblem& inPart = problems[0];
  const UserFileProblem& same = problems[1];
  EXPECT_EQ(inPart.kind, UserFileProblem::Kind::kReadInPart);
  EXPECT_EQ(inPart.path, box / "Custom Eleven.headphone");
  EXPECT_EQ(inPart.reason, "it holds 11 filters; only the first ten are played");
  EXPECT_EQ(UserFileProblemLine(inPart), "Read only part of " + box / "Custom Eleven.headphone" +
                                             ": it holds 11 filters; only the first ten are played");
  EXPECT_EQ(same.kind, UserFileProblem::Kind::kSameProfile);
  EXPECT_EQ(same.path, box / order[0]);
  EXPECT_EQ(same.other, box / order[1]);
  EXPECT_EQ(same.reason, "Mine Same");
  EXPECT_EQ(UserFileProblemLine(same), "Two files hold the custom headphone \"Mine Same\": " +
                                           box / order[1] + " is played, " + box / order[0] + " is left out");
  HeadphoneModel played;
  ASSERT_TRUE(table.Get(table.Find("Mine", "Same"), played));
  EXPECT_EQ(played.preamp, 2.0f);
}

// The program writes no settings file past kMaxSavedSettingsFileBytes: a
// profile whose file would (here by its picture) is not saved, and the
// folder stays as it was; one of exactly that length is saved and read.
TEST(CustomHeadphoneFiles, AProfilePastTheLengthTheProgramWritesIsNotSaved)
{
  vztest::SandboxFolder box;
  nlohmann::json doc = {{"brand", "Acme"}, {"model", "Long"}, {"preamp", 0}, {"image", ""}};
  const size_t bare = userfiles::DumpUserJson(doc, 4).size();
  doc["image"] = std::string(kMaxSavedSettingsFileBytes - bare + 1, 'a');
  const auto before = vztest::SnapshotTree(box.path());
  EXPECT_EQ(WriteCustomHeadphoneFile(box.path(), doc), HeadphoneFileWrite::kTooLarge);
  EXPECT_EQ(vztest::SnapshotTree(box.path()), before);

  doc["image"] = std::string(kMaxSavedSettingsFileBytes - bare, 'a');
  ASSERT_EQ(WriteCustomHeadphoneFile(box.path(), doc), HeadphoneFileWrite::kWritten);
  EXPECT_EQ(vztest::ReadText(box / "Acme Long.headphone").size(), kMaxSavedSettingsFileBytes);
  HeadphoneTable table;
  EXPECT_EQ(LoadCustomHeadphoneFiles(box.path(), table), 1);
}

// A save never replaces or removes a file that holds another profile, or one
// that holds none: when the name the profile's file takes cannot be freed
// without that, nothing is written and the file in the way is named. Here
// the profile "Acme" "Test Phones 1" takes "Acme Test Phones 1.headphone".
// A FIFO there has a reader all along, so that a save that wrongly writes
// it does not wait.
TEST(CustomHeadphoneFiles, AFileInTheWayIsNeverReplaced)
{
  const std::string earlier = R"({"model":"Acme Test Phones 1","preamp":-1})"; // of the brand "Custom"
  // Marks in a case's files for what is no file of text.
  const std::string folder = "\x01 a folder";
  const std::string fifo = "\x01 a FIFO";
  const std::string loop = "\x01 a symbolic link to itself";
  const std::string current = "Custom Acme Test Phones 1.headphone"; // the earlier form's profile's own name
  struct Case
  {
    const char* what;
    std::map<std::string, std::string> files; // name: text
  } cases[] = {
      {"an earlier form's file whose profile's own file holds that profile with other bands",
       {{"Acme Test Phones 1.headphone", earlier},
        {"Custom Acme Test Phones 1.headphone",
         R"({"model":"Acme Test Phones 1","preamp":-2,"filters":)" + Filters(3) + "}"}}},
      {"an earlier form's file whose profile's own file is damaged",
       {{"Acme Test Phones 1.headphone", earlier}, {"Custom Acme Test Phones 1.headphone", "{"}}},
      {"an earlier form's file whose profile's own file holds another profile",
       {{"Acme Test Phones 1.headphone", earlier},
        {"Custom Acme Test Phones 1.headphone", R"({"brand":"Other","model":"Cans","preamp":-3})"}}},
      {"a damaged file", {{"Acme Test Phones 1.headphone", "{\n    \"model\": \"Acme"}}},
      {"a file that holds no model", {{"Acme Test Phones 1.headphone", R"({"brand":"Acme"})"}}},
      {"a folder", {{"Acme Test Phones 1.headphone", folder}}},
      {"a FIFO", {{"Acme Test Phones 1.headphone", fifo}}},
      // The earlier form's profile cannot move to its own name, held by what
      // is no readable regular file for a reason other than permission.
      {"an earlier form's file whose profile's own name is a folder",
       {{"Acme Test Phones 1.headphone", earlier}, {current, folder}}},
      {"an earlier form's file whose profile's own name is a FIFO",
       {{"Acme Test Phones 1.headphone", earlier}, {current, fifo}}},
      {"an earlier form's file whose profile's own name is a link to itself",
       {{"Acme Test Phones 1.headphone", earlier}, {current, loop}}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
#if defined(_WIN32)
    bool posixOnly = false;
    for (const auto& file : c.files)
      posixOnly = posixOnly || file.second == fifo || file.second == loop;
    if (posixOnly)
      continue; // a Windows folder holds no FIFO, and this test makes no link there
#endif
    vztest::SandboxFolder box;
    std::string unread; // a FIFO, which a snapshot must not open
#if !defined(_WIN32)
    std::unique_ptr<vztest::FifoReader> reader;
#endif
    for (const auto& [name, text] : c.files)
    {
      if (text == folder)
      {
        ASSERT_TRUE(vztest::MakeFolder(box / name));
      }
#if !defined(_WIN32)
      else if (text == fifo)
      {
        ASSERT_EQ(mkfifo((box / name).c_str(), 0600), 0);
        reader = std::make_unique<vztest::FifoReader>(box / name);
        unread = name;
      }
      else if (text == loop)
      {
        ASSERT_EQ(symlink(name.c_str(), (box / name).c_str()), 0);
      }
#endif
      else
      {
        ASSERT_TRUE(vztest::WriteText(box / name, text));
      }
    }
    const auto before = vztest::SnapshotTree(box.path(), unread);
    std::string inTheWay = "stale";
    EXPECT_EQ(WriteCustomHeadphoneFile(
                  box.path(), {{"brand", "Acme"}, {"model", "Test Phones 1"}, {"preamp", 5}}, &inTheWay),
              HeadphoneFileWrite::kFileInTheWay);
    EXPECT_EQ(inTheWay, box / "Acme Test Phones 1.headphone");
    EXPECT_EQ(vztest::SnapshotTree(box.path(), unread), before);
#if !defined(_WIN32)
    if (reader)
    {
      EXPECT_EQ(reader->Finish(), "") << "a FIFO is never written";
      EXPECT_TRUE(S_ISFIFO(vztest::IdentityOf(box / unread).mode));
    }
#endif
  }
}

#if !defined(_WIN32) // POSIX permissions
// A settings folder its user may not search (modes 000, 200 and 400, which
// is listed): a save fails with the system's reason and names no file in the
// way, whether a file is there or not. A file that cannot be read in a
// folder that is searched (300) is in the way. The saver is this process,
// or a child running as the user nobody with the folder and file made its
// own when the tests run as the superuser (who may search every folder).
TEST(CustomHeadphoneFiles, AFolderItsUserMayNotSearchFailsTheSaveWithTheReason)
{
  const struct
  {
    unsigned mode;
    bool unreadableFile; // "Custom Two.headphone" there, mode 000
    HeadphoneFileWrite result;
  } cases[] = {
      {0000, false, HeadphoneFileWrite::kFailed},      {0200, false, HeadphoneFileWrite::kFailed},
      {0000, true, HeadphoneFileWrite::kFailed},       {0200, true, HeadphoneFileWrite::kFailed},
      {0400, false, HeadphoneFileWrite::kFailed},      {0400, true, HeadphoneFileWrite::kFailed},
      {0300, true, HeadphoneFileWrite::kFileInTheWay},
  };
  const bool root = geteuid() == 0;
  for (const auto& c : cases)
  {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", c.mode);
    SCOPED_TRACE(std::string("mode ") + mode + (c.unreadableFile ? ", a file there" : ", empty"));
    vztest::SandboxFolder box;
    const std::string folder = box / "settings";
    const std::string file = folder + "/Custom Two.headphone";
    ASSERT_TRUE(vztest::MakeFolder(folder));
    if (c.unreadableFile)
    {
      ASSERT_TRUE(vztest::WriteText(file, R"({"model":"Two","preamp":-1})"));
      ASSERT_EQ(chmod(file.c_str(), 0000), 0);
    }
    if (root)
    {
      ASSERT_EQ(chmod(box.path().c_str(), 0711), 0);
      ASSERT_EQ(chown(folder.c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
      if (c.unreadableFile)
      {
        ASSERT_EQ(chown(file.c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
      }
    }
    const auto before = vztest::SnapshotTree(box.path());
    const mode_t made = vztest::ModeOf(folder);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    const auto attempt = [&]() -> int
    {
      std::string inTheWay = "stale";
      const HeadphoneFileWrite result =
          WriteCustomHeadphoneFile(folder, {{"model", "Two"}, {"preamp", -3}}, &inTheWay);
      if (result != c.result)
        return 1;
      if (result == HeadphoneFileWrite::kFailed && std::string(std::strerror(errno)) != "Permission denied")
        return 2;
      return inTheWay == (result == HeadphoneFileWrite::kFileInTheWay ? file : "") ? 0 : 4;
    };
    EXPECT_EQ(vztest::AsUnprivilegedUser(attempt), 0)
        << "1: another result, 2: another reason, 3: could not become nobody, 4: another file in the way";
    ASSERT_EQ(chmod(folder.c_str(), made), 0);
    EXPECT_EQ(vztest::SnapshotTree(box.path()), before);
  }
}
#endif
