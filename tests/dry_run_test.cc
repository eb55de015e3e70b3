// Whole dry runs on real files, compared with real runs of the same trees:
// the tree left exactly as it was, the console stream a real run prints, the
// report entries a real run appends, the hit tables and the LAST_MSG values.
// The overlay file system the dry run works on has its tests in
// src/platform/overlay_file_system_test.cc.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rules/number_format.h"
#include "rules/shown_text.h"
#include "rules/text_rules.h"
#include "testing/json_value.h"
#include "testing/test_platform.h"
#include "testing/tree_snapshot.h"

namespace tarvex {
namespace {

const std::string kHeader = "SP W1AW < W1AW\r\nTarvex Files found report >\r\n\r\n";

class DryRunTest : public RunFixture {
 public:
  // For the scenario table.
  void Index(const std::vector<RecordSpec>& specs) { WriteIndex(specs); }
  void Text(uint16_t number, std::string_view text) { WriteText(number, text); }

  // A BBS in which hold.001 holds by title and by bad word under two blocks,
  // message 104 comes from an accepted call, message 106 has no text file,
  // 108 is held already, and hold.002 holds whatever hold.001 left.
  void WriteTwoFileBbs() {
    WriteIndex({{1, 0},
                {101, 0, "ALL", "WW", "K1ABC", "For sale: rig"},
                {102, 0, "ALL", "WW", "K1ABC", "Cheap stuff"},
                {103, 0, "ALL", "WW", "K2ABC", "Hello"},
                {104, 0, "ALL", "WW", "W1AW", "For sale by the sysop"},
                {105, 0, "ALL", "WW", "K3ABC", "Contest results"},
                {106, 0, "ALL", "WW", "K4ABC", "For sale, no text"},
                {107, 0, "ALL", "WW", "K5ABC", "Casino night"},
                {108, 1, "ALL", "WW", "K6ABC", "For sale, held before"}});
    WriteText(101, "nice rig\r\n");
    WriteText(102, "buy pills here\r\n");
    WriteText(103, "send cash now\r\n");
    WriteText(104, "my old rig\r\n");
    WriteText(105, "results\r\n");
    WriteText(107, "casino and cash\r\n");
    WriteText(108, "text\r\n");
    WriteFile("tarvex/hold.001", ConfigFileText("100",
                                                "search\r\nlook_one = \"SALE\"\r\nlook_two = \"CHEAP\"\r\n"
                                                "accept_call = \"W1AW\"\r\n"
                                                "search\r\nlook_one = \"CONTEST\"\r\n"));
    WriteFile("tarvex/hold.002", ConfigFileText("100", "search\r\nlook_one = \"*\"\r\n"));
  }

 protected:
  void SetUp() override {
    RunFixture::SetUp();
    Reset();
  }

  // Empties the scratch directory and lays the standard host files.
  void Reset() {
    LayStandardHost("cash, pills\r\n%casino%\r\n");
    MakeDir("mail");
  }

  // The dry run's whole output.
  std::string DryRun(const std::string& tail, int* status = nullptr) { return RunOutput("--dry-run " + tail, status); }
};

// The console stream of a dry run's output: what comes before its report.
std::string ConsolePart(const std::string& out) { return out.substr(0, out.find("\nDry run: ")); }

// The section of one configuration file in a dry run's report.
std::string Section(const std::string& out, const std::string& path) {
  const size_t at = out.find("\n" + path + ": ");
  if (at == std::string::npos) return "<no section for " + path + ">";
  const size_t end = out.find("\n\n", at + 1);
  return out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

// The report entry lines a dry run shows, joined as the report file holds
// them.
std::string WouldBeEntries(const std::string& out) {
  std::string entries;
  size_t at = 0;
  while ((at = out.find("\n  |", at)) != std::string::npos) {
    const size_t begin = at + 4;
    const size_t end = out.find('\n', begin);
    std::string line = out.substr(begin, end - begin);
    if (!line.empty()) line.erase(0, 1);  // the blank after "|"
    entries += line + "\r\n";
    at = end;
  }
  return entries;
}

struct Scenario {
  const char* name;
  std::function<void(DryRunTest&)> lay;
  std::string tail;
  bool meets_error = false;  // the dry run then exits with 1, the real run with 0
};

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {"two files holding, a text missing, the report created", [](DryRunTest& t) { t.WriteTwoFileBbs(); }, "/1/2/"},
      {"a report left without entries is removed at the end",
       [](DryRunTest& t) {
         t.File("HOLD.OUT", kHeader);
         t.Index({{1, 0}, {300, 0, "ALL", "WW", "K1ABC", "Hello"}});
         t.File("tarvex/hold.003", ConfigFileText("0", ""));
       },
       "/3/"},
      {"a missing bad-word list and index are created empty",
       [](DryRunTest& t) {
         std::filesystem::remove("tarvex/BADWORD.LST");
         t.File("tarvex/hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
       },
       ""},
      {"an error, a missing file and the bad-configuration exit",
       [](DryRunTest& t) {
         t.Index({{1, 0}, {202, 0, "ALL", "WW", "K1ABC", "Other"}, {203, 0, "ALL", "WW", "K1ABC", "For sale"}});
         t.Text(203, "text\r\n");
         t.Dir("mail/BB202.MSG");  // may not be opened: error 75
         t.File("tarvex/hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
         t.File("tarvex/hold.005", "last_msg = 0\r\nleft_addr =\r\n");
       },
       "/1/4/5/", true},
      {"the same file twice, the second time as the first rewrote it", [](DryRunTest& t) { t.WriteTwoFileBbs(); },
       "/1/1/"},
  };
  return scenarios;
}

TEST_F(DryRunTest, LeavesEveryByteNameAndListingOfTheTreeAsItWas) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    Reset();
    s.lay(*this);
    const auto before = TreeSnapshot(dir());
    DryRun(s.tail);
    EXPECT_EQ(TreeSnapshot(dir()), before);
    // The real run of the same tree does change it: the scenario means
    // something.
    RunOutput(s.tail);
    EXPECT_NE(TreeSnapshot(dir()), before);
  }
}

TEST_F(DryRunTest, PrintsTheConsoleStreamOfARealRunAndExitsWith1WhenItMeetsAnError) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    Reset();
    s.lay(*this);
    int dry_status = -1;
    int real_status = -1;
    const std::string dry = DryRun(s.tail, &dry_status);
    const std::string real = RunOutput(s.tail, &real_status);
    EXPECT_EQ(ConsolePart(dry), real);
    EXPECT_EQ(real_status, 0);
    EXPECT_EQ(dry_status, s.meets_error ? 1 : 0);
    EXPECT_EQ(dry.find("\nThe run shown meets ") != std::string::npos, s.meets_error) << dry;
    EXPECT_NE(dry.find("\nDry run: no file was written, created or deleted.\n"), std::string::npos);
  }
}

TEST_F(DryRunTest, ShowsTheReportEntriesARealRunAppends) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    Reset();
    s.lay(*this);
    const std::string old_report = Exists("HOLD.OUT") ? ReadFile("HOLD.OUT") : kHeader;
    const std::string entries = WouldBeEntries(DryRun(s.tail));
    RunOutput(s.tail);
    const std::string report = Exists("HOLD.OUT") ? ReadFile("HOLD.OUT") : "";
    if (entries.empty()) {
      // Nothing appended: the report is gone or as it was.
      EXPECT_TRUE(report.empty() || report == old_report) << report;
    } else {
      EXPECT_EQ(report, old_report + entries);
    }
  }
}

TEST_F(DryRunTest, CountsHitsPerSearchBlockAndPerBadWord) {
  WriteTwoFileBbs();
  const std::string out = DryRun("/1/2/");
  // 101 by its title, 102 by its title and "pills", 103 and 107 by "cash"
  // (listed before "casino"), 105 by block 2; 104 is accepted and 106 has no
  // text to search.
  const std::string section = Section(out, "TARVEX/hold.001");
  EXPECT_EQ(section.substr(section.find("  Held by")),
            "  Held by       LOOK_ONE  LOOK_TWO  bad word  in all\n"
            "  search 1             1         1         3       4\n"
            "  search 2             1         0         0       1\n"
            "  held already                                     1\n"
            "    # bad word   held  example\n"
            "    1 cash          2  Msg.# 107\n"
            "    2 pills         1  Msg.# 102\n"
            "    3 casino        0\n");
}

TEST_F(DryRunTest, LaterFilesSeeWhatEarlierOnesWouldHaveDone) {
  WriteTwoFileBbs();
  const std::string out = DryRun("/1/2/1/");
  EXPECT_EQ(FirstLine(Section(out, "TARVEX/hold.001")),
            "TARVEX/hold.001: 5 messages would be held; it would be rewritten with LAST_MSG 108\n");
  // Messages held under hold.001 count as held for hold.002: only the
  // accepted call's message is left to it.
  const std::string second = Section(out, "TARVEX/hold.002");
  EXPECT_EQ(FirstLine(second),
            "TARVEX/hold.002: 1 message would be held; it would be rewritten with LAST_MSG 108\n");
  EXPECT_NE(second.find("Received from W1AW as Msg.# 104 "), std::string::npos);
  EXPECT_EQ(WouldBeEntries(second).find("Msg.# 101"), std::string::npos);
  // hold.001 once more starts from its own rewrite and finds nothing new.
  const size_t third = out.rfind("\nTARVEX/hold.001: ");
  ASSERT_NE(third, out.find("\nTARVEX/hold.001: "));
  EXPECT_EQ(FirstLine(out.substr(third + 1)),
            "TARVEX/hold.001: 0 messages would be held; it would be rewritten with LAST_MSG 108\n");
  EXPECT_NE(out.find("\nA real run would change these files:\n"
                     "  create HOLD.OUT\n"
                     "  create mail/BB106.MSG\n"
                     "  write  mail/msgs.dat\n"
                     "  write  tarvex/hold.001\n"
                     "  create tarvex/hold.001.bak\n"
                     "  write  tarvex/hold.002\n"
                     "  create tarvex/hold.002.bak\n"),
            std::string::npos);
}

TEST_F(DryRunTest, ATurnCutShortSaysItWouldNotBeRewritten) {
  const Scenario& s = Scenarios()[3];
  s.lay(*this);
  const std::string out = DryRun(s.tail);
  const std::string first = Section(out, "TARVEX/hold.001");
  EXPECT_EQ(FirstLine(first),
            "TARVEX/hold.001: 1 message would be held; its turn ends early (the console lines above say why) "
            "and it would not be rewritten\n");
  EXPECT_EQ(Section(out, "TARVEX/hold.004"),
            "TARVEX/hold.004: not read (the console lines above say why); it would not be rewritten\n");
  EXPECT_EQ(Section(out, "TARVEX/hold.005"),
            "TARVEX/hold.005: not read (the console lines above say why); it would not be rewritten\n");
}

// The JSON document holds what the text says: the console stream, the
// errors, each file's held messages and new LAST_MSG, and the changes.
TEST_F(DryRunTest, JsonHoldsTheFactsOfTheText) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    Reset();
    s.lay(*this);
    int status = -1;
    console_.err.clear();
    const std::string text = DryRun(s.tail, &status);
    const std::string errors = console_.err;
    console_.out.clear();
    console_.err.clear();
    EXPECT_EQ(Run("--dry-run --json " + s.tail), status);
    EXPECT_EQ(console_.err, errors);
    const std::optional<JsonValue> doc = ParseJson(console_.out);
    ASSERT_TRUE(doc) << console_.out;
    EXPECT_EQ((*doc)["status"].number, status);
    EXPECT_EQ((*doc)["console"].text, ConsolePart(text));
    // Standard error holds the errors and the notes, each once.
    size_t listed = 0;
    for (const char* key : {"errors", "notes"}) {
      for (const JsonValue& line : (*doc)[key].items) {
        EXPECT_NE(errors.find(line.text), std::string::npos) << key << ": " << line.text;
        listed += line.text.size();
      }
    }
    EXPECT_EQ(listed, errors.size()) << errors;
    size_t at = text.find("\nDry run: ");
    for (const JsonValue& f : (*doc)["configuration_files"].items) {
      // A file named twice has two sections, in turn.
      at = text.find("\n" + f["file"].text + ": ", at + 1);
      const std::string section = Section(text.substr(at), f["file"].text);
      if (!f["read"].boolean) {
        EXPECT_NE(section.find("not read"), std::string::npos) << section;
        continue;
      }
      if (f["new_LAST_MSG"].kind == JsonValue::kNumber) {
        EXPECT_NE(
            section.find("rewritten with LAST_MSG " + Trim(ValueText(static_cast<float>(f["new_LAST_MSG"].number)))),
            std::string::npos)
            << section;
      }
      EXPECT_NE(FirstLine(section).find(": " + std::to_string(f["held"].items.size()) + " message"), std::string::npos)
          << section;
      for (const JsonValue& h : f["held"].items) {
        EXPECT_NE(section.find("Msg.# " + h["message"].text), std::string::npos) << section;
        for (const JsonValue& line : h["report_entry"].items) {
          EXPECT_NE(section.find("  |" + (line.text.empty() ? "" : " " + line.text) + "\n"), std::string::npos);
        }
      }
    }
    for (const JsonValue& c : (*doc)["changes"].items) {
      EXPECT_NE(text.find("  " + PadRight(c["change"].text, 7) + c["file"].text + "\n"), std::string::npos);
    }
  }
}

// --since N: every configuration file examined as if its LAST_MSG were N,
// with nothing written, so rules can be tried on messages already checked.
TEST_F(DryRunTest, SinceExaminesEveryFileAsIfItsLastMsgWereN) {
  WriteTwoFileBbs();
  const std::string from_100 = DryRun("/1/2/");
  const std::optional<JsonValue> json_from_100 = ParseJson(RunOutput("--dry-run --json /1/2/"));
  ASSERT_TRUE(json_from_100);
  // Both files have checked every message already.
  for (const char* file : {"tarvex/hold.001", "tarvex/hold.002"}) {
    std::string text = ReadFile(file);
    text.replace(text.find("last_msg = 100"), 14, "last_msg = 108");
    WriteFile(file, text);
  }
  EXPECT_NE(DryRun("/1/2/").find("TARVEX/hold.001: 0 messages would be held"), std::string::npos);
  const auto before = TreeSnapshot(dir());

  const std::string since = DryRun("--since 100 /1/2/");
  const std::string said = "Each configuration file was examined as if its LAST_MSG were 100 (--since): each walk "
                           "went from the newest message back to the first one not above it.\n";
  std::string without_it = since;
  ASSERT_NE(without_it.find(said), std::string::npos) << since;
  without_it.erase(without_it.find(said), said.size());
  EXPECT_EQ(without_it, from_100) << "the dry run of files whose LAST_MSG is 100";

  const std::optional<JsonValue> doc = ParseJson(RunOutput("--dry-run --json --since 100 /1/2/"));
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["since"].number, 100);
  EXPECT_TRUE((*json_from_100)["since"].IsNull());
  for (size_t f = 0; f < 2; ++f) {
    const JsonValue& held = (*doc)["configuration_files"][f]["held"];
    const JsonValue& expected = (*json_from_100)["configuration_files"][f]["held"];
    ASSERT_EQ(held.items.size(), expected.items.size());
    for (size_t i = 0; i < held.items.size(); ++i) EXPECT_EQ(held[i]["message"].text, expected[i]["message"].text);
  }
  // From 104: hold.001 holds 105 (block 2) and 107 (a bad word); 106 has no
  // text; hold.002 holds what is left above 104, none.
  const std::string from_104 = DryRun("/1/2/ --since 104");
  EXPECT_EQ(FirstLine(Section(from_104, "TARVEX/hold.001")),
            "TARVEX/hold.001: 2 messages would be held; it would be rewritten with LAST_MSG 108\n");
  EXPECT_EQ(FirstLine(Section(from_104, "TARVEX/hold.002")),
            "TARVEX/hold.002: 0 messages would be held; it would be rewritten with LAST_MSG 108\n");
  EXPECT_EQ(TreeSnapshot(dir()), before);
}

// Messages the walk passes over because they are held already are counted
// in each file's table and in its JSON, with those held earlier in the same
// dry run told apart: rules tried again with --since on messages they held
// once would otherwise seem to match nothing.
TEST_F(DryRunTest, MessagesPassedOverAsHeldAlreadyAreCounted) {
  struct FileCount {
    std::string file;
    std::string summary;  // the section's first line, up to the ";"
    std::string row;  // the table's last row, or the line without a block
    int held_already;
    int in_this_run;
  };
  struct Case {
    std::string name;
    bool run_first;  // a real run of /1/2/ before the dry run
    std::string args;
    std::vector<FileCount> files;
  };
  const std::string none_earlier = "  held already                                     ";
  const Case cases[] = {
      {"108 held before the run, and for hold.002 the five hold.001 holds in it",
       false,
       "/1/2/",
       {{"TARVEX/hold.001", "5 messages would be held", none_earlier + "1", 1, 0},
        {"TARVEX/hold.002", "1 message would be held",
         none_earlier + "6 (5 of them held earlier in this dry run)", 6, 5}}},
      {"the same rules again over the messages they held",
       true,
       "--since 100 /1/2/",
       {{"TARVEX/hold.001", "0 messages would be held", none_earlier + "7", 7, 0},
        {"TARVEX/hold.002", "0 messages would be held", none_earlier + "7", 7, 0}}},
      {"a file without a search block passes them over first",
       true,
       "--since 100 /3/",
       {{"TARVEX/hold.003", "0 messages would be held",
         "  No search block: nothing can be held; 7 messages passed over, held already.", 7, 0}}},
      {"none held above LAST_MSG", false, "--since 108 /3/",
       {{"TARVEX/hold.003", "0 messages would be held", "  No search block: nothing can be held.", 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    WriteTwoFileBbs();
    WriteFile("tarvex/hold.003", ConfigFileText("100", ""));
    if (c.run_first) RunOutput("/1/2/");
    const std::string out = DryRun(c.args);
    const std::optional<JsonValue> doc = ParseJson(RunOutput("--dry-run --json " + c.args));
    ASSERT_TRUE(doc);
    ASSERT_EQ((*doc)["configuration_files"].items.size(), c.files.size());
    for (size_t f = 0; f < c.files.size(); ++f) {
      const FileCount& e = c.files[f];
      const std::string section = Section(out, e.file);
      EXPECT_EQ(FirstLine(section).substr(0, FirstLine(section).find(';')), e.file + ": " + e.summary);
      const size_t words = section.find("\n    # bad word");
      const std::string before_words = section.substr(0, words == std::string::npos ? section.size() : words + 1);
      EXPECT_EQ(before_words.substr(before_words.rfind('\n', before_words.size() - 2) + 1), e.row + "\n")
          << section;
      const JsonValue& file = (*doc)["configuration_files"][f];
      EXPECT_EQ(file["held_already"].number, e.held_already);
      EXPECT_EQ(file["held_already_in_this_run"].number, e.in_this_run);
    }
  }
}

// A link that leads nowhere where a run creates a file (the bad-word list,
// a message text, the index): the run fails there with 75, and so do the
// dry run and the explanation of the same tree, which leave it as it was.
TEST_F(DryRunTest, ALinkThatLeadsNowhereWhereARunCreatesAFileIs75InEachMode) {
  struct Case {
    std::string link;
    std::string error_line;  // on standard error, in each mode
    std::string explained;   // in the explanation of message 102
    int explain_status = 0;
  };
  const std::string taken = "its name is taken by a link that leads nowhere or by something that is not a file";
  const Case cases[] = {
      {"tarvex/BADWORD.LST", "tarvex: tarvex/BADWORD.LST: cannot append: " + taken + " (error 75)\n",
       "  not read; a run says:\n    Error # 75 Msg.#  Aborted\n"},
      {"mail/BB102.MSG", "tarvex: mail/BB102.MSG: cannot open for appending and reading: " + taken + " (error 75)\n",
       "  decision: not held: error 75 (Path/File access error) on MAIL/BB102.MSG ends the turn here\n"},
      {"mail/msgs.dat", "tarvex: mail/msgs.dat: cannot open for reading and writing: " + taken + " (error 75)\n",
       "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    Reset();
    WriteIndex({{1, 0}, {101, 0, "ALL", "WW", "K1ABC", "For sale"}, {102, 0, "ALL", "WW", "K1ABC", "For sale"}});
    WriteText(101, "text\r\n");
    WriteFile("tarvex/hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
    std::filesystem::remove(dir() + "/" + c.link);
    std::filesystem::create_symlink("nowhere/file", dir() + "/" + c.link);
    const auto before = TreeSnapshot(dir());

    console_.err.clear();
    int status = -1;
    const std::string dry = DryRun("/1/", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(console_.err, c.error_line);
    EXPECT_NE(dry.find("\nThe run shown meets 1 error (so the dry run exits with 1):\n  " + c.error_line),
              std::string::npos)
        << dry;

    console_.err.clear();
    const std::string explained = RunOutput("--explain 102 /1/", &status);
    EXPECT_EQ(status, c.explain_status);
    if (c.explain_status == 0) {
      EXPECT_NE(explained.find(c.explained), std::string::npos) << explained;
      EXPECT_EQ(console_.err, c.error_line);
    } else {
      EXPECT_EQ(console_.err,
                "tarvex: the message index cannot be read: error 75 (Path/File access error) on MAIL/MSGS.DAT\n");
    }
    EXPECT_EQ(TreeSnapshot(dir()), before);

    console_.err.clear();
    RunOutput("/1/", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(console_.err, c.error_line) << "the real run meets the same error";
  }
}

// A poster's title and sender are shown escaped (control bytes, 7Fh and
// 80h-9Fh, of which 9Bh opens a control sequence on a terminal) and go to
// HOLD.OUT as a run writes them; JSON holds the report's own bytes.
TEST_F(DryRunTest, TitlesAndSendersAreShownEscapedWhileTheReportStaysAsARunWritesIt) {
  WriteIndex({{1, 0}, {101, 0, "ALL", "WW", "K1\x9b" "2J", "Sale\x7f\x85\x01\t\xe9\x1b[2J"}});
  WriteText(101, "text\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n"));
  const std::string out = DryRun("/1/");
  EXPECT_NE(out.find("\n  | Title: Sale\\x7F\\x85\\x01\\t\\xE9\\x1B[2J\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  | Received from K1\\x9B2J as Msg.# 101 "), std::string::npos) << out;
  const std::string report = out.substr(out.find("\nDry run: "));
  for (const char c : report) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (b >= 0x20 && b < 0x7F)) << "a raw byte " << int(b) << " in\n" << report;
  }
  const std::string title_line = "Title: Sale\x7f\x85??\xe9?[2J";
  const std::string sender_part = "Received from K1\x9b" "2J as Msg.# 101 ";
  const std::optional<JsonValue> doc = ParseJson(RunOutput("--dry-run --json /1/"));
  ASSERT_TRUE(doc) << console_.out;
  const JsonValue& entry = (*doc)["configuration_files"][0]["held"][0]["report_entry"];
  EXPECT_EQ(entry[1].text, title_line);
  EXPECT_EQ(entry[3].text.rfind(sender_part, 0), 0u) << entry[3].text;
  RunOutput("/1/");
  EXPECT_NE(ReadFile("HOLD.OUT").find("\r\n" + title_line + "\r\n"), std::string::npos);
  EXPECT_NE(ReadFile("HOLD.OUT").find("\r\n" + sender_part), std::string::npos);
}

}  // namespace
}  // namespace tarvex
