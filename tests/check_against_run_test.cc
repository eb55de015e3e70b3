// The check held to the run: each board of the table, sound or broken in
// one way, is checked with the real binary and then really run, as the
// unprivileged user nobody when the tests run as root (UnprivilegedRunner),
// so that file modes count as they do for a sysop. For every board:
//  - the check changes no file, and its text, its JSON document and its
//    quiet text (every error and warning) agree on its exit status;
//  - the check's exit status is 2 exactly when the run meets an error (the
//    handler's bell, or the bad-configuration exit) or a configuration file
//    holds nothing it could: none of the messages it holds on the board as
//    meant (the sound board, or the row's own when its state is one a
//    sysop may choose), newer than its LAST_MSG; or, on a board whose line
//    ends a run reads otherwise than they look, a file holds otherwise than
//    on the same board with them mended;
//  - each statement of the check about what a run does (every error,
//    warning and note that says "a run") is one of the row's, and each of
//    the row's is compared with what the run did;
//  - under each configuration file, the run holds only messages the check
//    says it examines, and a file the run rewrites gets the LAST_MSG the
//    check says it will.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "index/index_record.h"
#include "rules/number_format.h"
#include "rules/text_rules.h"
#include "run/command_line.h"
#include "testing/json_value.h"
#include "testing/unprivileged_run.h"
#include "tests/reliability/test_bbs.h"

namespace tarvex::reliability {
namespace {

// Messages 10 and 13 (at WW) hold by the bad word of their texts under
// hold.001, 11 and 12 (at EU) by their titles under hold.002; 14 matches
// nothing. Each file holds two messages by two means of its own, so a fault
// in one line leaves it holding the other.
const std::string kParms = ";TARVEX_DIR = tarvex/\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n";
// LAST_MSG 5 is below messages 10 to 14, so a run examines them all. The search block has no key
// of its own, but it has to be there: without a block a file holds nothing, not even by the bad
// words.
const std::string kHold001 = "last_msg = 5\r\nleft_addr =\r\nright_addr = ww%\r\nsearch\r\nend_search\r\n";
// Two blocks with one title each: HELLO holds 11 and MEETING holds 12, so a row can spoil one
// block and still see the other work.
const std::string kHold002 =
    "last_msg = 5\r\nleft_addr =\r\nright_addr = eu%\r\nsearch\r\nlook_one = \"HELLO\"\r\nsearch\r\n"
    "look_two = \"MEETING\"\r\nend_search\r\n";
// Only 10 and 13 contain the listed word. The others need some text too, since a message with an
// empty text is not held even for its title.
const std::map<int, std::string> kTexts = {
    {10, "buy spam now\r\n"}, {11, "hi there\r\n"}, {12, "at noon\r\n"}, {13, "eat spam\r\n"}, {14, "sunny\r\n"}};

// hold.002 with K2ABC (the sender of 11) accepted in its first block, the
// accept_call line after a comment that ends in `comment_end`.
std::string Hold002WithAccepted(const std::string& comment_end) {
  return "last_msg = 5\r\nleft_addr =\r\nright_addr = eu%\r\nsearch\r\nlook_one = \"HELLO\"\r\n; spare K2ABC" +
         comment_end + "accept_call = \"K2ABC\"\r\nsearch\r\nlook_two = \"MEETING\"\r\nend_search\r\n";
}

// Lays the sound board. A row's own `lay` runs after this and overwrites, removes or locks single
// files, so it has to state only its one difference.
void LayBoard(const std::string& bbs) {
  WriteWhole(bbs + "/PARMS.BB", kParms);
  WriteWhole(bbs + "/tarvex/hold.001", kHold001);
  WriteWhole(bbs + "/tarvex/hold.002", kHold002);
  WriteWhole(bbs + "/tarvex/BADWORD.LST", "spam\r\n");
  // The first record has number 1 and empty fields, and it is not among the messages examined:
  // even with LAST_MSG 0 the table expects 14 down to 10.
  WriteWhole(bbs + "/mail/msgs.dat", BuildIndex({{1},
                                                 {10, 0, "ALL", "WW", "K1ABC", "For sale"},
                                                 {11, 0, "ALL", "EU", "K2ABC", "Hello"},
                                                 {12, 0, "ALL", "EU", "K3ABC", "Meeting"},
                                                 {13, 0, "ALL", "WW", "K4ABC", "Lunch"},
                                                 {14, 0, "ALL", "WW", "K5ABC", "Weather"}}));
  for (const auto& [number, text] : kTexts) WriteWhole(bbs + "/mail/BB" + std::to_string(number) + ".MSG", text);
}

// A chmod that fails is reported with its path; otherwise the row would go on with a board that
// lacks its fault.
void Chmod(const std::string& path, mode_t mode) { ASSERT_EQ(chmod(path.c_str(), mode), 0) << path; }

// The messages whose status byte went from not held to held.
std::set<int> HeldBetween(const std::string& before, const std::string& after) {
  std::set<int> held;
  // Stops at the end of the shorter index and passes over a trailing piece that is not a whole
  // record.
  for (size_t off = 0; off + kRecordSize <= before.size() && off + kRecordSize <= after.size(); off += kRecordSize) {
    // The low bit of the status byte is the held mark: 0 becoming 1 counts, while a message that
    // was held already does not.
    if (before[off + kStatusOffset] % 2 == 0 && after[off + kStatusOffset] % 2 != 0) held.insert(NumberOf(after, off));
  }
  return held;
}

// What a run did.
struct Ran {
  BinaryRun run;
  Tree before;
  Tree after;
  std::set<int> held;

  // Counts in standard output alone. The search goes on one byte after each hit. Rows use the
  // count to tell an error in every file's turn from an error in one.
  size_t Count(const std::string& console_part) const {
    size_t n = 0;
    for (size_t at = run.out.find(console_part); at != std::string::npos; at = run.out.find(console_part, at + 1)) ++n;
    return n;
  }
  bool Console(const std::string& part) const { return Count(part) > 0; }
  // Looks in standard error, where the messages that name a file and the failed operation are
  // expected; Console looks in standard output.
  bool Errors(const std::string& part) const { return run.err.find(part) != std::string::npos; }
  bool Held(int message) const { return held.count(message) > 0; }
  // The file must be there both before and after: one that was created, deleted or never existed
  // is not unchanged.
  bool Unchanged(const std::string& path) const {
    const auto was = before.find(path);
    const auto is = after.find(path);
    return was != before.end() && is != after.end() && was->second == is->second;
  }
  // Keeps a missing file (no value) apart from an empty one (an empty string), which CreatedEmpty
  // depends on.
  std::optional<std::string> After(const std::string& path) const {
    const auto is = after.find(path);
    return is == after.end() ? std::nullopt : std::optional<std::string>(is->second);
  }
  // The bytes must differ as well, so a file that was left alone does not pass because it held the
  // right number already. The line end closes the number: looking for 1 does not find 14.
  bool RewrittenWith(const std::string& path, int last_msg) const {
    const std::optional<std::string> now = After(path);
    return now && !Unchanged(path) && now->find("last_msg = " + ValueText(static_cast<float>(last_msg)) + "\r\n") !=
                                          std::string::npos;
  }
  // A file that is absent after the run gives no value, which is not equal to the empty string.
  bool CreatedEmpty(const std::string& path) const { return before.count(path) == 0 && After(path) == ""; }
};

// Something the check says, and what the run must then have done.
struct Statement {
  // A fragment is enough. It is looked for in the text output and also decides which findings of
  // the JSON document count as compared, so it should be long enough to fit one finding only.
  std::string said;
  std::function<bool(const Ran&)> did;
};

struct Row {
  const char* name;
  std::function<void(const std::string& bbs)> lay;
  int status;  // of the check
  std::vector<Statement> statements;
  std::string tail = "/1/2/";
  bool as_meant = false;  // the board is as its sysop may mean it: what its files hold on it is what they could
  bool needs_modes = false;  // takes a permission away
  // The board with the line ends that a run reads otherwise than they look
  // mended, when the row's has such.
  std::function<void(const std::string& bbs)> mended = nullptr;
};

// The check's error on hold.001 for a text in message 13's place that is
// `obstacle`, and what the run then does: error 75 at 13 ends hold.001's
// turn (14 searched, 10 never reached, the file not rewritten), and
// hold.002, whose search never reaches 13, holds its two.
Statement TextEndsTheTurn(const std::string& obstacle) {
  return {"the text of message 13 (mail/BB13.MSG) " + obstacle +
              ": a run meets error 75 (Path/File access error) at message 13 and reports \"Error # 75 Msg.# 13 "
              "Aborted \"; the turn ends there and LAST_MSG is kept, so no message below 13 is examined under this "
              "file until the text is mended",
          [](const Ran& r) {
            return r.Count("Error # 75 Msg.# 13 Aborted ") == 1 && !r.Held(10) && !r.Held(13) &&
                   r.Unchanged("tarvex/hold.001") && r.Held(11) && r.Held(12);
          }};
}

// The run's line for hold.001 when it holds nothing by a mistake in its
// lines, which a sysop who lets cron run reads in the mail.
bool NotesHoldingNothing(const Ran& r) {
  return r.Errors("tarvex: tarvex/hold.001: no search block, although lines that look meant are passed over, so it "
                  "holds no message; LAST_MSG went from 5 to 14 all the same, and the file as it was is kept as "
                  "tarvex/hold.001.bak (see tarvex --check /001/)\n");
}

// The check's error for a configuration file a run cannot find, whose path
// is made from ;TARVEX_DIR, as `program_directory` tells, and the run's
// `message` for it.
Statement ConfigNotFound(const std::string& message, const std::string& program_directory) {
  const std::string made_from = " and goes on with the next file. Its path is made from ;TARVEX_DIR in PARMS.BB, ";
  return {"a run reports " + message + made_from + program_directory,
          [message](const Ran& r) { return r.Console(message.substr(1, message.size() - 2)); }};
}

// The check's error for a PARMS.BB that gives the index no name, in the
// run's own words, and the run: error 64 in each turn, and that line on
// standard error.
Statement IndexWithoutAName() {
  const std::string line = "the message index has no name (MSG_FILE in PARMS.BB is missing or empty)";
  return {"\n  error: " + line + ": the scan of every configuration file ends with error 64 (Bad file name)\n",
          [line](const Ran& r) { return r.Count("Error # 64") == 2 && r.Errors("tarvex: " + line + ": "); }};
}

// Whether an error's own words name the file its line begins with: what it
// quotes of the run, and the command of its fix, may.
bool NamesItsFileAgain(const std::string& file, const std::string& text) {
  if (file.empty()) return false;
  std::string words;
  bool quoted = false;
  for (const char c : text.substr(0, text.find("Fix: "))) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c != '"') words += c;
  }
  return words.find(file) != std::string::npos;
}

// Lower case first, so that "A run reports" at the start of a sentence counts too. The closing
// blank keeps out words such as "a running".
bool MentionsARun(const std::string& text) { return LowerCase(text).find("a run ") != std::string::npos; }

class CheckAgainstRunTest : public ::testing::Test {
 protected:
  // The runner copies the binary into the scratch directory, so that directory must exist by now.
  // One runner serves all rows of the table.
  void SetUp() override { runner_.emplace(TARVEX_BINARY, root_.path()); }

  // The messages each file of `tail` holds on `lay`'s board, each file run
  // after the ones before it, as in a run of the whole tail.
  std::map<std::string, std::set<int>> HeldPerFile(const std::function<void(const std::string&)>& lay,
                                                   const std::string& tail) {
    // Works by difference. For "/1/2/" it runs "/001/" and then "/001/002/", each on a new board.
    // The first run holds {10, 13} and the second {10, 11, 12, 13}, so hold.002 is credited with
    // {11, 12}.
    std::map<std::string, std::set<int>> held;
    std::set<int> before;
    std::string so_far = "/";
    for (const std::string& name : ConfigFileList(tail)) {
      // The last three characters are the file's number as the program formed it, blanks included:
      // "hold.01 " adds "01 /" and so names the same file again.
      so_far += name.substr(name.size() - 3) + "/";
      // A new board each time; otherwise the holds and the rewritten LAST_MSG of the shorter run
      // would leave the longer one nothing to do.
      const std::string bbs = Fresh("reference", lay);
      const std::string index = ReadWhole(bbs + "/mail/msgs.dat");
      runner_->Run(bbs, {so_far});
      const std::set<int> now = HeldBetween(index, ReadWhole(bbs + "/mail/msgs.dat"));
      // Naming held[name] makes an entry even when the difference is empty, so each file of the
      // tail appears in the result. Both inputs are sets and therefore sorted, as set_difference
      // requires.
      std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                          std::inserter(held[name], held[name].end()));
      before = now;
    }
    return held;
  }

  std::string Fresh(const std::string& name, const std::function<void(const std::string&)>& lay) {
    const std::string bbs = root_ / name;
    RemoveTree(bbs);
    LayBoard(bbs);
    if (lay) lay(bbs);
    runner_->HandOver(bbs);
    return bbs;
  }

  void CheckThenRun(const Row& row) {
    const std::map<std::string, std::set<int>> could = HeldPerFile(row.as_meant ? row.lay : nullptr, row.tail);
    std::vector<std::string> misread;  // files that hold otherwise than with their line ends mended
    if (row.mended) {
      const std::map<std::string, std::set<int>> as_laid = HeldPerFile(row.lay, row.tail);
      const std::map<std::string, std::set<int>> as_mended = HeldPerFile(row.mended, row.tail);
      for (const auto& [name, messages] : as_laid) {
        if (as_mended.at(name) != messages) misread.push_back(name);
      }
    }
    const std::string bbs = Fresh("bbs", row.lay);
    const Tree unchecked = ReadTree(bbs);
    const BinaryRun text = runner_->Run(bbs, WithTestThreads({"--check", row.tail}));
    const BinaryRun json = runner_->Run(bbs, WithTestThreads({"--check", "--json", row.tail}));
    const BinaryRun quiet = runner_->Run(bbs, WithTestThreads({"--check", "-q", row.tail}));
    EXPECT_EQ(text.status, row.status) << text.out;
    EXPECT_EQ(json.status, text.status);
    EXPECT_EQ(quiet.status, text.status);
    EXPECT_TRUE(ReadTree(bbs) == unchecked) << "the check changed a file";
    const std::optional<JsonValue> doc = ParseJson(json.out);
    ASSERT_TRUE(doc) << json.out;
    // The quiet check shows every error and warning.
    for (const JsonValue& e : (*doc)["errors"].items) {
      const std::string file = e["file"].text.empty() ? "" : e["file"].text + ": ";
      EXPECT_NE(quiet.out.find("error: " + file + e["text"].text + "\n"), std::string::npos) << quiet.out;
      EXPECT_FALSE(NamesItsFileAgain(e["file"].text, e["text"].text)) << e["text"].text;
    }
    for (const JsonValue& w : (*doc)["warnings"].items) {
      EXPECT_NE(quiet.out.find("\n    " + w["text"].text + "\n"), std::string::npos) << quiet.out;
    }

    Ran ran;
    ran.before = ReadTree(bbs);
    ran.run = runner_->Run(bbs, WithTestThreads({row.tail}));
    std::filesystem::permissions(bbs, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    ran.after = ReadTree(bbs);
    ran.held = HeldBetween(ran.before["mail/msgs.dat"], ran.after["mail/msgs.dat"]);
    EXPECT_EQ(ran.run.status, 0);

    // The verdict is the run's.
    const bool met_error = ran.Console("\a") || ran.Console("SRV>:Bad ");
    std::vector<std::string> idle;  // files that hold nothing they could
    for (const auto& [name, messages] : could) {
      const auto source = ran.before.find("tarvex/" + name);
      float last_checked = 0;
      if (source != ran.before.end()) {
        StringFile in(source->second);
        TextReader reader(&in, name);
        try {
          if (const std::optional<ConfigCriteria> c = LoadConfigFile(reader)) last_checked = c->last_checked;
        } catch (const RunError&) {
          // The run meets the same error.
        }
      }
      bool holds = false, might = false;
      for (const int m : messages) {
        if (static_cast<float>(m) <= last_checked) continue;
        might = true;
        holds = holds || ran.Held(m);
      }
      if (might && !holds) idle.push_back(name);
    }
    EXPECT_EQ(text.status == 2, met_error || !idle.empty() || !misread.empty())
        << "check status " << text.status << "; the run " << (met_error ? "met an error" : "met no error") << "; "
        << idle.size() << " file(s) holding nothing they could; " << misread.size()
        << " file(s) holding otherwise than with their line ends mended\n"
        << text.out << "\nrun:\n"
        << ran.run.out << ran.run.err;

    // Each statement the row makes, and what the run did.
    for (const Statement& s : row.statements) {
      EXPECT_NE(text.out.find(s.said), std::string::npos) << "the check does not say: " << s.said << "\n" << text.out;
      EXPECT_TRUE(s.did(ran)) << "the run did not do what the check says: " << s.said << "\nrun:\n"
                              << ran.run.out << ran.run.err;
    }
    // Each statement of the check about a run is one of the row's.
    std::vector<std::string> findings;
    for (const char* kind : {"errors", "warnings", "notes"}) {
      for (const JsonValue& f : (*doc)[kind].items) findings.push_back(f["text"].text);
    }
    for (const std::string& finding : findings) {
      if (!MentionsARun(finding)) continue;
      const bool compared = std::any_of(row.statements.begin(), row.statements.end(),
                                        [&](const Statement& s) { return finding.find(s.said) != std::string::npos; });
      EXPECT_TRUE(compared) << "not compared with the run: " << finding;
    }
    // The messages each file examines, and the LAST_MSG it gets.
    for (const JsonValue& config : (*doc)["configuration_files"].items) {
      const JsonValue& examines = config["examines"];
      if (examines.IsNull()) continue;
      const std::string name = config["file"].text.substr(config["file"].text.size() - 8);
      const auto mine = could.find(name);
      if (mine != could.end()) {
        for (const int m : mine->second) {
          if (!ran.Held(m)) continue;
          EXPECT_TRUE(examines["messages"].number > 0 && m <= examines["first"].number && m >= examines["last"].number)
              << name << " held " << m << ", which the check does not say it examines";
        }
      }
      const std::string path = "tarvex/" + name;
      if (ran.After(path) && !ran.Unchanged(path)) {
        EXPECT_TRUE(ran.RewrittenWith(path, static_cast<int>(config["new_LAST_MSG"].number)))
            << name << " rewritten otherwise than the check says:\n"
            << *ran.After(path);
      }
    }
  }

  // Declared before the runner, which is given its path.
  ScratchDir root_{"check-run"};
  std::optional<UnprivilegedRunner> runner_;
};

TEST_F(CheckAgainstRunTest, TheChecksVerdictAndStatementsAreTheRuns) {
  const std::string header001 = "last_msg = 5\r\nleft_addr =\r\nright_addr = ww%\r\n";
  const Row rows[] = {
      {"a sound board", nullptr, 0,
       {{"missing: a run creates it with its header",
         [](const Ran& r) {
           return r.After("HOLD.OUT").value_or("").rfind("SP W1AW < W1AW\r\n", 0) == 0 && r.held == std::set<int>{10, 11, 12, 13};
         }},
        {"  a run examines 5 messages, 14 down to 10\n  new LAST_MSG 14\n",
         [](const Ran& r) { return r.RewrittenWith("tarvex/hold.001", 14) && r.RewrittenWith("tarvex/hold.002", 14); }}}},

      // One word list for every file: a word added for hold.002 holds 14
      // (at WW, which hold.002 does not take) under hold.001.
      {"a bad word meant for one file",
       [](const std::string& bbs) { WriteWhole(bbs + "/tarvex/BADWORD.LST", "spam\r\nsunny\r\n"); },
       0,
       {{"  used by TARVEX/hold.001 and TARVEX/hold.002: its words hold messages under every configuration file that "
         "has a search block\n",
         [](const Ran& r) { return r.Held(14) && r.held == std::set<int>{10, 11, 12, 13, 14}; }}}},

      // What a sysop met: a file that can hold nothing any more.
      {"a misspelt search line",
       [&](const std::string& bbs) { WriteWhole(bbs + "/tarvex/hold.001", header001 + "serach\r\nend_search\r\n"); },
       2,
       {{"a run holds no message under this file, and rewrites LAST_MSG to 14 all the same",
         [](const Ran& r) {
           return !r.Held(10) && !r.Held(13) && r.RewrittenWith("tarvex/hold.001", 14) && NotesHoldingNothing(r);
         }}}},
      {"search blocks after end_search",
       [&](const std::string& bbs) {
         WriteWhole(bbs + "/tarvex/hold.001", header001 + "end_search\r\nsearch\r\nlook_two = \"LUNCH\"\r\n");
       },
       2,
       {{"no search block, although lines that look meant are passed over (see the warnings): a run holds no message "
         "under this file, and rewrites LAST_MSG to 14 all the same",
         [](const Ran& r) { return !r.Held(13) && r.RewrittenWith("tarvex/hold.001", 14) && NotesHoldingNothing(r); }},
        {"a run removes this line; the file is kept as hold.001.bak",
         [](const Ran& r) { return r.After("tarvex/hold.001.bak") == r.before.at("tarvex/hold.001"); }}}},
      {"MSG_DIR without its /",
       [](const std::string& bbs) {
         WriteWhole(bbs + "/PARMS.BB",
                    ";TARVEX_DIR = tarvex/\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail\r\n");
       },
       2,
       {{"a run creates each text it looks for empty, and holds no message whose text is empty, not even for its "
         "title",
         [](const Ran& r) { return r.CreatedEmpty("MAILBB14.MSG") && r.CreatedEmpty("MAILBB11.MSG") && r.held.empty(); }}}},
      // A line feed alone in a file of CR LF lines: what follows it belongs
      // to its line. An accept_call line hidden so lets the run hold the
      // message of the call it accepts (and the rewrite drops it with the
      // comment); a comment hidden in a comment changes nothing.
      {"a stray line feed hides an accept_call line",
       [](const std::string& bbs) { WriteWhole(bbs + "/tarvex/hold.002", Hold002WithAccepted("\n")); },
       2,
       {{"line 6, \"; spare K2ABC\", goes on past a line feed alone, which does not end a line: a run reads the line "
         "after it, \"accept_call = \"K2ABC\"\", as part of line 6, never as a key line (ACCEPT_CALL)",
         [](const Ran& r) { return r.Held(11) && r.Held(12); }},
        {"a run drops its 1 \";\" comment line",
         [](const Ran& r) {
           return r.After("tarvex/hold.002.bak") == Hold002WithAccepted("\n") &&
                  r.After("tarvex/hold.002")->find("K2ABC") == std::string::npos;
         }}},
       "/1/2/", false, false,
       [](const std::string& bbs) { WriteWhole(bbs + "/tarvex/hold.002", Hold002WithAccepted("\r\n")); }},
      {"a stray line feed in a comment",
       [](const std::string& bbs) { WriteWhole(bbs + "/tarvex/hold.002", "; two\nlines\r\n" + kHold002); },
       1,
       {{"a run reads the line after it, \"lines\", as part of line 1. Fix",
         [](const Ran& r) { return r.Held(11) && r.Held(12); }},
        {"a run drops its 1 \";\" comment line",
         [](const Ran& r) { return r.After("tarvex/hold.002")->find("lines") == std::string::npos; }}},
       "/1/2/", false, false,
       [](const std::string& bbs) { WriteWhole(bbs + "/tarvex/hold.002", "; two\r\nlines\r\n" + kHold002); }},
      {"a bad-word list of bare line feeds",
       [](const std::string& bbs) { WriteWhole(bbs + "/tarvex/BADWORD.LST", "spam\nham\n"); },
       2,
       {{"a run reads its 2 lines as 1 word, and a word followed by a line feed alone is never searched for",
         [](const Ran& r) { return !r.Held(10) && !r.Held(13) && r.Held(11); }}}},

      // What the check said and the run did not do.
      {"a read-only report file",
       [](const std::string& bbs) {
         WriteWhole(bbs + "/HOLD.OUT", "a report\r\n");
         Chmod(bbs + "/HOLD.OUT", 0444);
       },
       2,
       {{"the turn of every configuration file ends with error 75 before its scan: a run holds nothing and keeps "
         "every LAST_MSG",
         [](const Ran& r) {
           return r.Count("Error # 75 Msg.#  Aborted") >= 2 && r.held.empty() && r.Unchanged("tarvex/hold.001") &&
                  r.Unchanged("tarvex/hold.002");
         }}},
       "/1/2/", false, true},
      {"a FIFO in place of the report file",
       [](const std::string& bbs) { ASSERT_EQ(mkfifo((bbs + "/HOLD.OUT").c_str(), 0666), 0); },
       2,
       {{"not a regular file (a directory, a device, a FIFO or a socket): the turn of every "
         "configuration file ends with error 75 before its scan",
         [](const Ran& r) {
           return r.Count("Error # 75 Msg.#  Aborted") >= 2 && r.held.empty() && r.Unchanged("tarvex/hold.001") &&
                  r.Unchanged("tarvex/hold.002");
         }}},
       "/1/2/"},
      {"no report file and a current directory that may not be written",
       [](const std::string& bbs) { Chmod(bbs, 0555); },
       2,
       {{"a run cannot create it, so the turn of every configuration file ends with error 75 before its scan",
         [](const Ran& r) { return !r.After("HOLD.OUT") && r.Count("Error # 75 Msg.#  Aborted") >= 2 && r.held.empty(); }}},
       "/1/2/", false, true},
      {"LAST_MSG above the newest message",
       [&](const std::string& bbs) {
         WriteWhole(bbs + "/tarvex/hold.001", "last_msg = 99999\r\nleft_addr =\r\nright_addr = ww%\r\nsearch\r\nend_search\r\n");
       },
       1,
       {{"a run examines no message and rewrites LAST_MSG to 14, so the next run examines the messages after it",
         [](const Ran& r) { return !r.Held(10) && !r.Held(13) && r.RewrittenWith("tarvex/hold.001", 14); }}}},
      {"a bad-word list that may be read but not appended to",
       [](const std::string& bbs) { Chmod(bbs + "/tarvex/BADWORD.LST", 0444); },
       2,
       {{"may not be opened for appending (Permission denied), as a run opens it before reading it: a run reports "
         "error 75 (Path/File access error) in the turn of every configuration file",
         [](const Ran& r) { return r.Errors("BADWORD.LST: cannot append") && r.Count("Error # 75") == 2; }}},
       "/1/2/", false, true},
      {"a read-only backup",
       [](const std::string& bbs) {
         // another spelling: no warning, but a rewrite keeps a backup
         WriteWhole(bbs + "/tarvex/hold.001", "LAST_MSG = 5\r\nLEFT_ADDR =\r\nRIGHT_ADDR = WW%\r\nSEARCH\r\nEND_SEARCH\r\n");
         WriteWhole(bbs + "/tarvex/hold.001.bak", "an old backup\r\n");
         Chmod(bbs + "/tarvex/hold.001.bak", 0444);
       },
       2,
       {{"is kept as hold.001.bak first, which may not be written (Permission denied): a run fails with error 75 at "
         "the end of its turn and keeps the old LAST_MSG",
         [](const Ran& r) {
           return r.Errors("tarvex/hold.001.bak: cannot rewrite") && r.Unchanged("tarvex/hold.001") && r.Held(10);
         }}},
       "/1/2/", false, true},
      {"LAST_MSG 0 examines the whole index",
       [](const std::string& bbs) {
         WriteWhole(bbs + "/tarvex/hold.001", "last_msg = 0\r\nleft_addr =\r\nright_addr = ww%\r\nsearch\r\nend_search\r\n");
       },
       0,
       {{"  a run examines 5 messages, 14 down to 10\n", [](const Ran& r) { return r.Held(10) && r.Held(13); }}}},
      {"LAST_MSG in the middle",
       [](const std::string& bbs) {
         WriteWhole(bbs + "/tarvex/hold.001", "last_msg = 12\r\nleft_addr =\r\nright_addr = ww%\r\nsearch\r\nend_search\r\n");
       },
       0,
       {{"  a run examines 2 messages, 14 down to 13\n", [](const Ran& r) { return !r.Held(10) && r.Held(13); }}}},

      // Notes and warnings.
      {"comment lines a rewrite replaces",
       [&](const std::string& bbs) { WriteWhole(bbs + "/tarvex/hold.001", "; my setup\r\n" + kHold001); },
       0,
       {{"a run drops its 1 \";\" comment line for its own, keeping the file as it is now as hold.001.bak",
         [](const Ran& r) {
           return r.After("tarvex/hold.001.bak") == "; my setup\r\n" + kHold001 &&
                  r.After("tarvex/hold.001")->find("my setup") == std::string::npos;
         }}}},
      {"lines a rewrite drops",
       [&](const std::string& bbs) {
         WriteWhole(bbs + "/tarvex/hold.001", "; mine\r\n" + header001 + "search\r\nlast_ext = 1\r\nend_search\r\nsearch\r\n");
       },
       1,
       {{"a run drops its 1 \";\" comment line",
         [](const Ran& r) { return r.After("tarvex/hold.001")->find("last_ext") == std::string::npos; }}}},
      {"a list value without its quotes",
       [](const std::string& bbs) {
         WriteWhole(bbs + "/tarvex/hold.002",
                    "last_msg = 5\r\nleft_addr =\r\nright_addr = eu%\r\nsearch\r\nlook_one = HELLO\r\nsearch\r\n"
                    "look_two = \"MEETING\"\r\nend_search\r\n");
       },
       1,
       {{"the LOOK_ONE value holds no double quote, so it gives no entry", [](const Ran& r) { return !r.Held(11) && r.Held(12); }}}},
      {"lines after end_search",
       [&](const std::string& bbs) { WriteWhole(bbs + "/tarvex/hold.002", kHold002 + "search\r\nlook_one = \"WEATHER\"\r\n"); },
       1,
       {{"and is never read, nor is 1 more such line after it", [](const Ran& r) { return !r.Held(14); }},
        {"a run removes this line; the file is kept as hold.002.bak",
         [](const Ran& r) {
           return r.After("tarvex/hold.002.bak") == r.before.at("tarvex/hold.002") &&
                  r.After("tarvex/hold.002")->find("WEATHER") == std::string::npos;
         }}}},
      {"LAST_MSG with more than a number",
       [](const std::string& bbs) {
         WriteWhole(bbs + "/tarvex/hold.001", "last_msg = 10O0\r\nleft_addr =\r\nright_addr = ww%\r\nsearch\r\nend_search\r\n");
       },
       1,
       {{"it reads as 10", [](const Ran& r) { return !r.Held(10) && r.Held(13); }}}},
      {"a file without a search block, as its sysop may mean it",
       [](const std::string& bbs) {
         WriteWhole(bbs + "/tarvex/hold.002", "last_msg = 5\r\nleft_addr =\r\nright_addr = eu%\r\nend_search\r\n");
       },
       1,
       {{"no search block: a run holds no message under this file, and rewrites LAST_MSG to 14 all the same",
         [](const Ran& r) {
           return !r.Held(11) && !r.Held(12) && r.RewrittenWith("tarvex/hold.002", 14) &&
                  !r.Errors("no search block");
         }}},
       "/1/2/", true},

      // The message texts.
      {"texts beside the index, not in MSG_DIR",
       [](const std::string& bbs) {
         std::filesystem::create_directory(bbs + "/texts");
         WriteWhole(bbs + "/PARMS.BB",
                    ";TARVEX_DIR = tarvex/\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = texts/\r\n");
       },
       2,
       {{"a run creates each text it looks for empty, and holds no message whose text is empty",
         [](const Ran& r) { return r.CreatedEmpty("texts/BB14.MSG") && r.held.empty(); }}}},
      {"a text directory that does not exist",
       [](const std::string& bbs) {
         WriteWhole(bbs + "/PARMS.BB",
                    ";TARVEX_DIR = tarvex/\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = texts/\r\n");
       },
       2,
       {{"the text search of the first message that reaches a search block fails with \"Can't find the path to ...\"",
         [](const Ran& r) { return r.Count("Can't find the path to TEXTS/BB1") == 2 && r.held.empty(); }}}},
      {"texts missing while no file examines a message",
       [](const std::string& bbs) {
         WriteWhole(bbs + "/PARMS.BB",
                    ";TARVEX_DIR = tarvex/\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail\r\n");
         WriteWhole(bbs + "/tarvex/hold.001", "last_msg = 14\r\nleft_addr =\r\nright_addr = ww%\r\nsearch\r\nend_search\r\n");
       },
       1,
       // It looks for none.
       {{"a run creates each text it looks for empty", [](const Ran& r) { return !r.After("MAILBB14.MSG"); }}},
       "/1/"},

      // A text in message 13's place that the run cannot open for reading
      // and writing: only hold.001's search reaches 13 (hold.002 wants EU),
      // and its turn ends there, after 14, before 10.
      {"a dangling link in place of a text",
       [](const std::string& bbs) {
         std::filesystem::remove(bbs + "/mail/BB13.MSG");
         std::filesystem::create_symlink("gone.MSG", bbs + "/mail/BB13.MSG");
       },
       2, {TextEndsTheTurn("is a symbolic link that leads nowhere, where a run creates a missing text")}},
      {"a directory in place of a text",
       [](const std::string& bbs) {
         std::filesystem::remove(bbs + "/mail/BB13.MSG");
         std::filesystem::create_directory(bbs + "/mail/BB13.MSG");
       },
       2, {TextEndsTheTurn("is a directory")}},
      {"a FIFO in place of a text",
       [](const std::string& bbs) {
         std::filesystem::remove(bbs + "/mail/BB13.MSG");
         ASSERT_EQ(mkfifo((bbs + "/mail/BB13.MSG").c_str(), 0666), 0);
       },
       2, {TextEndsTheTurn("is not a regular file")}},
      {"a text the host's user may not open",
       [](const std::string& bbs) { Chmod(bbs + "/mail/BB13.MSG", 0); },
       2, {TextEndsTheTurn("may not be opened for reading and writing (Permission denied)")},
       "/1/2/", false, true},

      // What may not be written.
      {"a read-only message index",
       [](const std::string& bbs) { Chmod(bbs + "/mail/msgs.dat", 0444); },
       2,
       {{"the first hold under each configuration file fails with error 75, which ends the file's turn before its "
         "rewrite",
         [](const Ran& r) {
           return r.Errors("mail/msgs.dat: cannot write") && r.held.empty() && r.Unchanged("tarvex/hold.001") &&
                  r.Unchanged("tarvex/hold.002");
         }}},
       "/1/2/", false, true},
      {"a read-only configuration file",
       [](const std::string& bbs) { Chmod(bbs + "/tarvex/hold.002", 0444); },
       2,
       {{"may not be rewritten (Permission denied): a run fails with error 75 at the end of its turn and keeps the "
         "old LAST_MSG, so the next run examines the same messages again",
         [](const Ran& r) {
           return r.Errors("tarvex/hold.002: cannot open for reading and writing") && r.Unchanged("tarvex/hold.002") &&
                  r.Held(11);
         }}},
       "/1/2/", false, true},
      {"a program directory that may not be written",
       [](const std::string& bbs) { Chmod(bbs + "/tarvex", 0555); },
       2,
       {{"may not be rewritten (Permission denied): a run fails with error 75 at the end of its turn",
         [](const Ran& r) {
           return r.Count("Error # 75") == 2 && r.Unchanged("tarvex/hold.001") && r.Unchanged("tarvex/hold.002");
         }}},
       "/1/2/", false, true},

      // Files a run cannot read.
      {"a missing configuration file", nullptr, 2,
       {ConfigNotFound("\"Couldn't find Config.file TARVEX/hold.003 Tarvex aborting this file ! \"", "\"TARVEX/\"")},
       "/1/3/2/"},
      {"a header cut short",
       [](const std::string& bbs) { WriteWhole(bbs + "/tarvex/hold.001", "last_msg = 5\r\nleft_addr =\r\n"); },
       2,
       {{"A run reports \"SRV>:Bad TARVEX/hold.001 configuration file, NO ACTION TAKEN , reconfigure  \" and "
         "processes no later file",
         [](const Ran& r) { return r.Console("SRV>:Bad TARVEX/hold.001 configuration") && !r.Console("hold.002"); }}}},
      {"no end_search",
       [&](const std::string& bbs) { WriteWhole(bbs + "/tarvex/hold.001", header001 + "search\r\n"); },
       2,
       {{"and processes no later file", [](const Ran& r) { return r.Console("SRV>:Bad ") && !r.Console("hold.002"); }}}},
      {"a configuration file of bare line feeds",
       [](const std::string& bbs) {
         WriteWhole(bbs + "/tarvex/hold.001", "last_msg = 5\nleft_addr =\nright_addr = ww%\nsearch\nend_search\n");
       },
       2,
       {{"and processes no later file", [](const Ran& r) { return r.Console("SRV>:Bad ") && !r.Console("hold.002"); }},
        {"a run reads them as one line", [](const Ran& r) { return r.Console("SRV>:Bad "); }}}},
      {"an empty configuration file",
       [](const std::string& bbs) { WriteWhole(bbs + "/tarvex/hold.001", ""); },
       2,
       {{"the file is empty: a run reports error 62 (Input past end of file) and goes on with the next file",
         [](const Ran& r) { return r.Console("Error # 62") && r.Held(11); }}}},
      // One error: what follows from a missing PARMS.BB alone are notes.
      {"PARMS.BB missing",
       [](const std::string& bbs) { std::filesystem::remove(bbs + "/PARMS.BB"); },
       2,
       {{"a run reports \" File not found \" and goes on with empty host parameters, so it has no message index and "
         "looks for the configuration files here. Start tarvex in the host's directory, or give that directory "
         "with -C",
         [](const Ran& r) { return r.Console(" File not found ") && !r.Console("Error #") && r.held.empty(); }},
        {"a run looks for it in the current directory, and reports \"Couldn't find Config.file hold.001 Tarvex "
         "aborting this file ! \"",
         [](const Ran& r) { return r.Console("Couldn't find Config.file hold.001 "); }},
        {"a run looks for it in the current directory, and reports \"Couldn't find Config.file hold.002 Tarvex "
         "aborting this file ! \"",
         [](const Ran& r) { return r.Console("Couldn't find Config.file hold.002 "); }},
        {"\nA run would meet 1 error ", [](const Ran& r) { return r.Console(" File not found "); }}}},
      // A configuration file a run cannot find names the key its path is
      // made from; the word list, which no turn reaches, has no error.
      {"a program directory that does not exist",
       [](const std::string& bbs) {
         WriteWhole(bbs + "/PARMS.BB", ";TARVEX_DIR = nope/\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n");
       },
       2,
       {ConfigNotFound("\"Can't find the path to NOPE/hold.001 Tarvex aborting ! \"",
                       "\"NOPE/\", which names no directory"),
        ConfigNotFound("\"Can't find the path to NOPE/hold.002 Tarvex aborting ! \"",
                       "\"NOPE/\", which names no directory"),
        {"\nA run would meet 2 errors ", [](const Ran& r) { return !r.Console("NOPE/BADWORD.LST"); }}}},
      {"a misspelt ;TARVEX_DIR key",
       [](const std::string& bbs) {
         WriteWhole(bbs + "/PARMS.BB", ";TARVX_DIR = tarvex/\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n");
       },
       2,
       {ConfigNotFound("\"Couldn't find Config.file hold.001 Tarvex aborting this file ! \"",
                       "which is missing or empty: the current directory"),
        ConfigNotFound("\"Couldn't find Config.file hold.002 Tarvex aborting this file ! \"",
                       "which is missing or empty: the current directory"),
        {"\nA run would meet 2 errors ", [](const Ran& r) { return r.held.empty(); }}}},
      {"a bad-word list ending in blanks",
       [](const std::string& bbs) { WriteWhole(bbs + "/tarvex/BADWORD.LST", "spam\r\n   "); },
       2,
       {{"a run reports error 62 (Input past end of file) in the turn of every configuration file",
         [](const Ran& r) { return r.Count("Error # 62") == 2 && r.held.empty(); }}}},
      {"no MSG_FILE",
       [](const std::string& bbs) { WriteWhole(bbs + "/PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = w1aw\r\nMSG_DIR = mail/\r\n"); },
       2, {IndexWithoutAName()}},
      {"a misspelt MSG_FILE key",
       [](const std::string& bbs) {
         WriteWhole(bbs + "/PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = w1aw\r\nMSGFILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n");
       },
       2, {IndexWithoutAName()}},
      {"a missing bad-word list, as its sysop may mean it",
       [](const std::string& bbs) { std::filesystem::remove(bbs + "/tarvex/BADWORD.LST"); },
       0,
       {{"missing: a run creates it empty, and no message is held for its text",
         [](const Ran& r) { return r.CreatedEmpty("tarvex/BADWORD.LST") && !r.Held(10) && r.Held(11); }}},
       "/1/2/", true},
      {"a missing message index",
       [](const std::string& bbs) { std::filesystem::remove(bbs + "/mail/msgs.dat"); },
       2,
       {{"the message index is missing: a run creates an empty index and examines nothing",
         [](const Ran& r) {
           // under the name as formed
           return r.CreatedEmpty("mail/MSGS.DAT") && r.held.empty() && r.RewrittenWith("tarvex/hold.001", 5);
         }}}},

      // The command tail.
      {"an empty list", nullptr, 0,
       {{"The command tail chooses no configuration file: a run goes straight to its end.",
         [](const Ran& r) { return !r.Console("processing") && r.Console("Files processed"); }}},
       "/"},
      {"a tail without its last slash", nullptr, 1,
       {{"does not end with \"/\": a run processes hold.001 alone",
         [](const Ran& r) { return r.Console("processing hold.001") && !r.Console("processing hold.002"); }}},
       "/1/2"},
      {"a tail with blanks in its names", nullptr, 2,
       {{"a run takes \"TARVEX/hold.01 \" and \"TARVEX/hold.002\"",
         [](const Ran& r) { return r.Console("Couldn't find Config.file TARVEX/hold.01  ") && r.Held(11); }},
        {"a run reports \"Couldn't find Config.file TARVEX/hold.01  Tarvex aborting this file ! \"",
         [](const Ran& r) { return r.Console("Couldn't find Config.file TARVEX/hold.01  Tarvex aborting"); }}},
       "/1 /2/"},
  };
  size_t run = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needs_modes && !runner_->usable()) continue;
    CheckThenRun(row);
    ++run;
  }
  std::cout << "[ check held to the run on " << run << " of " << std::size(rows) << " boards ]\n";
}

}  // namespace
}  // namespace tarvex::reliability
