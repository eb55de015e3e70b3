// tarvex --explain and --test: every message of the demo BBS and of a
// generated board explained, and the decisions compared with what real runs
// of the same trees held and reported; the text and the JSON document
// holding the same facts; a table of small trees for each reason a message
// is held or not; a table of messages whose explanations are held to the
// scan's decision entry by entry; messages held already, at or below
// LAST_MSG or never examined, with each file's decision as if new held to a
// real run of that file on a copy of the board where the message is new to
// it; --since; the tree left exactly as it was; --test on messages that are
// not on the BBS; and the command lines these options refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/program.h"
#include "config/config_keys.h"
#include "config/config_loader.h"
#include "files/text_reader.h"
#include "index/index_record.h"
#include "match/compiled_selection.h"
#include "rules/text_rules.h"
#include "run/sequence.h"
#include "scan/message_decision.h"
#include "testing/json_value.h"
#include "testing/reference_selection.h"
#include "testing/test_platform.h"
#include "testing/tree_snapshot.h"
#include "testing/unprivileged_run.h"

namespace tarvex {
namespace {

// What a real run's report entry says about one held message.
struct Reported {
  // Empty when the title matched no entry of that list, which is also how a null match in the JSON
  // reads as text.
  std::string look_one;
  std::string look_two;
  std::string word;  // empty when the entry has no found-string line
  // Kept as the report's digits and compared as text; empty together with `word`.
  std::string position;
};

// The text between `before` and `after` in `line`, when both are there.
std::optional<std::string> Between(const std::string& line, const std::string& before, const std::string& after) {
  // The search for `after` starts behind `before`, so an earlier occurrence of it in the line does
  // no harm. The first one found there ends the text.
  const size_t from = line.find(before);
  if (from == std::string::npos) return std::nullopt;
  const size_t to = line.find(after, from + before.size());
  if (to == std::string::npos) return std::nullopt;
  return line.substr(from + before.size(), to - from - before.size());
}

// Reads the report line by line, keyed by message number as text. The "Address" line opens an
// entry with its two match texts, "Received from" gives the number and files the entry under it,
// and "Found the string" completes the entry filed last. The lines must come in that order, and a
// number met twice keeps its later entry.
std::map<std::string, Reported> ReportedEntries(const std::string& report) {
  std::map<std::string, Reported> entries;
  std::istringstream in(report);
  Reported current;
  std::string number;
  for (std::string line; std::getline(in, line);) {
    // getline stops at the line feed, so a CRLF line still ends in a carriage return, which would
    // spoil the patterns at the line's end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("Address ( ", 0) == 0) {
      // The added line feed ties the closing " )" to the end of the line, so a match text that
      // itself contains " )" is not cut short.
      current =
          Reported{*Between(line, ") Match #1 ( ", " ) #2 ( "), *Between(line + "\n", " ) #2 ( ", " )\n"), "", ""};
    } else if (const auto n = Between(line, " as Msg.# ", " Held by Tarvex"); line.rfind("Received from ", 0) == 0) {
      // Remembered beyond this line, since the "Found the string" line that may follow does not
      // repeat the number.
      number = *n;
      entries[number] = current;
    } else if (line.rfind("Found the string ( ", 0) == 0) {
      entries[number].word = *Between(line, "Found the string ( ", " ) starting at letter #  ");
      entries[number].position = *Between(line, " ) starting at letter #  ", "  of the message text");
    }
  }
  return entries;
}

// Decodes the index's bytes directly, without the program under test. A last piece shorter than a
// record is left out, as the loop needs a full kRecordSize from `off` on.
std::vector<IndexRecord> Records(const std::string& index_bytes) {
  std::vector<IndexRecord> records;
  for (size_t off = 0; off + kRecordSize <= index_bytes.size(); off += kRecordSize) {
    RecordImage image;
    std::copy_n(index_bytes.data() + off, kRecordSize, image.data());
    records.emplace_back();
    DecodeRecordInto(image, &records.back());
  }
  return records;
}

class ExplainTest : public RunFixture {
 protected:
  // The program's output on stdout for `args`; its status in `status_`.
  std::string Program(const std::vector<std::string>& args) {
    // Cleared before each run, so `out`, `err` and `status_` describe the latest call only. A test
    // that needs the output of two calls has to keep the first.
    console_.out.clear();
    console_.err.clear();
    Platform platform{fs_, clock_, console_};
    status_ = RunProgram(args, platform);
    return console_.out;
  }

  // Takes --json last, behind the caller's arguments. Output that does not parse fails the test
  // but does not stop it: the caller gets an empty value and its own checks go on.
  JsonValue Json(const std::vector<std::string>& args) {
    std::vector<std::string> with = args;
    with.push_back("--json");
    const std::string out = Program(with);
    std::string error;
    std::optional<JsonValue> doc = ParseJson(out, &error);
    EXPECT_TRUE(doc) << error << "\n" << out;
    return doc ? *doc : JsonValue{};
  }

  // Explains every message of the index under `tail` (text and JSON), then
  // runs each configuration file of it for real, one run each, and checks
  // that each message the explanations hold under a file is the one that
  // file's run holds, with the same match texts, word and position.
  void ExpectAgreementWithRealRuns(const std::string& index_path, const std::vector<std::string>& names) {
    std::string tail = "/";
    for (const std::string& n : names) tail += n + "/";
    const std::vector<IndexRecord> records = Records(ReadFile(index_path));
    ASSERT_GT(records.size(), 2u);
    const auto before = TreeSnapshot(dir());
    // explained[file][message number text]: the JSON trial of a held message
    std::vector<std::map<std::string, JsonValue>> explained(names.size());
    std::map<uint16_t, bool> seen;
    for (const IndexRecord& record : records) {
      if (seen[record.message_number]) continue;  // the newest record of a number is the one explained
      seen[record.message_number] = true;
      const std::string number = std::to_string(record.message_number);
      SCOPED_TRACE("message " + number);
      const JsonValue doc = Json({"--explain", number, tail});
      ASSERT_EQ(status_, 0);
      const std::string text = Program({"--explain", number, tail});
      ASSERT_EQ(doc["files"].items.size(), names.size());
      for (size_t f = 0; f < names.size(); ++f) {
        const JsonValue& trial = doc["files"][f]["trial"];
        ASSERT_FALSE(trial.IsNull());
        // The text says the same as the JSON.
        // The trial's own decision, not the one as if new, indented under it.
        const std::string decision_line =
            trial["held"].boolean ? "\n  decision: held by search " + std::to_string(int(trial["held_by_block"].number))
                                  : "\n  decision: not held";
        EXPECT_NE(text.find(decision_line), std::string::npos) << text;
        if (trial["held"].boolean) explained[f][number] = trial;
      }
    }
    EXPECT_EQ(TreeSnapshot(dir()), before) << "an explanation changed the tree";
    size_t held = 0;
    for (const auto& file : explained) held += file.size();
    EXPECT_GE(held, 3u) << "a board that holds almost nothing shows little";

    std::map<std::string, Reported> reported_before;
    for (size_t f = 0; f < names.size(); ++f) {
      SCOPED_TRACE("hold." + names[f]);
      Program({"/" + names[f] + "/"});
      const std::map<std::string, Reported> all = ReportedEntries(ReadFile("HOLD.OUT"));
      std::map<std::string, Reported> held_now;
      for (const auto& [number, entry] : all) {
        if (reported_before.count(number) == 0) held_now[number] = entry;
      }
      reported_before = all;
      std::vector<std::string> explained_numbers, held_numbers;
      for (const auto& [number, trial] : explained[f]) explained_numbers.push_back(number);
      for (const auto& [number, entry] : held_now) held_numbers.push_back(number);
      EXPECT_EQ(explained_numbers, held_numbers);
      for (const auto& [number, entry] : held_now) {
        if (explained[f].count(number) == 0) continue;
        const JsonValue& trial = explained[f][number];
        const JsonValue& block = trial["blocks"][size_t(trial["held_by_block"].number) - 1];
        SCOPED_TRACE("message " + number);
        EXPECT_EQ(block["look_one"]["match"].text, entry.look_one);
        EXPECT_EQ(block["look_two"]["match"].text, entry.look_two);
        EXPECT_EQ(trial["text"]["word"].text, entry.word);
        EXPECT_EQ(entry.word.empty() ? "" : std::to_string(int(trial["text"]["position"].number)), entry.position);
      }
    }
  }

  // No exit status of the program, so a test that looks before any run does not see a success.
  int status_ = -1;
};

TEST_F(ExplainTest, EveryDemoMessageIsDecidedAsRealRunsDecideIt) {
  // Works on a copy, because the real runs at the end write to the tree.
  std::filesystem::copy(std::string(TARVEX_SOURCE_DIR) + "/examples/demo", dir(),
                        std::filesystem::copy_options::recursive);
  ExpectAgreementWithRealRuns("mail/msgs.dat", {"1", "2"});
}

TEST_F(ExplainTest, EveryMessageOfAGeneratedBoardIsDecidedAsRealRunsDecideIt) {
  // Statuses above 33, messages held already, accepted calls, listed words,
  // spam titles, and missing, empty and one-byte texts.
  const std::string command =
      ShellEmulator() + TARVEX_GENERATOR + " --dir " + dir() + " --records 250 --seed 21 > generate.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile("generate.log");
  ExpectAgreementWithRealRuns("MAIL/MESSAGES.DAT", {"1", "2", "3"});
}

// A small board for the table: hold.001 with one block on the title and a
// second block, BADWORD.LST with two words.
class ExplainCaseTest : public ExplainTest {
 protected:
  // The base class's SetUp goes first, before anything is written. WriteBoard stands apart because
  // the table test calls it again after clearing the tree.
  void SetUp() override {
    ExplainTest::SetUp();
    WriteBoard();
  }
  void WriteBoard() {
    WriteStandardParms();
    // The order matters to the tests: casino is bad word 1, lottery bad word 2, and the first
    // listed word found is the one reported.
    WriteFile("tarvex/BADWORD.LST", "casino\r\nlottery\r\n");
  }
  void WriteConfig(const std::string& header, const std::string& blocks) {
    // Adds the closing end_search, so a test that wants a bad configuration file has to write it
    // without this helper.
    WriteFile("tarvex/hold.001", header + blocks + "end_search\r\n");
  }
};

// Message 105 is above LAST_MSG and 100 is not; the two empty addresses accept everything, which
// leaves the decision to the later tests.
constexpr const char* kHeader = "last_msg = 100\r\nleft_addr =\r\nright_addr =\r\n";
// The first block has two LOOK_ONE entries, to show list order, and the only accept_call; the
// second block can be reached only by a title that the first one and the text leave alone.
constexpr const char* kBlocks =
    "search\r\nlook_one = \"FOR SALE\" \"MONEY\"\r\nlook_two = \"CHEAP\"\r\naccept_call = \"W1XYZ\"\r\n"
    "search\r\nlook_one = \"CONTEST\"\r\n";

// One row for each reason that a single file and an ordinary message can show; the walk that ends
// early, an error and record 1 need other boards and are not in this table.
TEST_F(ExplainCaseTest, EachReasonIsNamedWithTheTestThatDecided) {
  struct Case {
    std::string name;
    std::string header = kHeader;
    std::string blocks = kBlocks;
    RecordSpec message;  // always record 3 of 4, number 105 unless said
    std::string text = "hello there\r\n";
    std::string decision;
    // 0 means not held and switches off the checks on the holding block; a position of 0 does the
    // same for the position.
    int held_by = 0;
    std::string look_one;  // of the block that held it
    std::string word;
    int position = 0;
  };
  // Two rows show that list order decides, not the place in the message. "money FOR SALE" is held
  // by FOR SALE, listed before MONEY. In "win the LOTTERY at the casino" the word lottery starts
  // at letter 9, but casino is listed first, so casino at letter 24 is reported, under search 1
  // with no title match.
  const Case cases[] = {
      {"title LOOK_ONE, first entry in list order", kHeader, kBlocks,
       {105, 0, "ALL", "WW", "K1ABC", "money FOR SALE"}, "hi\r\n", "held", 1, "FOR SALE"},
      {"second block", kHeader, kBlocks, {105, 0, "ALL", "WW", "K1ABC", "Contest news"}, "hi\r\n", "held", 2,
       "CONTEST"},
      {"text only: the first listed word, at its first place", kHeader, kBlocks,
       {105, 0, "ALL", "WW", "K1ABC", "news"}, "win the LOTTERY at the casino\r\n", "held", 1, "", "casino", 24},
      {"no match", kHeader, kBlocks, {105, 0, "ALL", "WW", "K1ABC", "news"}, "nothing\r\n", "no_match"},
      {"already held", kHeader, kBlocks, {105, 1, "ALL", "WW", "K1ABC", "FOR SALE"}, "x\r\n", "already_held"},
      {"status above 33", kHeader, kBlocks, {105, 34, "ALL", "WW", "K1ABC", "FOR SALE"}, "x\r\n",
       "status_above_33"},
      {"not newer than LAST_MSG", kHeader, kBlocks, {100, 0, "ALL", "WW", "K1ABC", "FOR SALE"}, "x\r\n",
       "not_newer"},
      {"accepted sender, any block's list", kHeader, kBlocks, {105, 0, "ALL", "WW", "w1xyz", "FOR SALE"},
       "x\r\n", "accepted_sender"},
      {"exact address", "last_msg = 100\r\nleft_addr =\r\nright_addr = ww%\r\n", kBlocks,
       {105, 0, "ALL", "WWX", "K1ABC", "FOR SALE"}, "x\r\n", "address_fails"},
      {"no search block", kHeader, "", {105, 0, "ALL", "WW", "K1ABC", "FOR SALE"}, "x\r\n", "no_search_block"},
      {"text of one byte", kHeader, kBlocks, {105, 0, "ALL", "WW", "K1ABC", "FOR SALE"}, "x", "text_not_searchable"},
      {"wildcard", kHeader, "search\r\nlook_one = \"*\"\r\n", {105, 0, "ALL", "WW", "K1ABC", ""}, "x\r\n", "held",
       1, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(c.header, c.blocks);
    // The walk starts at the last record. Message 106 has status 40 and is passed over, which must
    // not end the walk; the message of the case is next, and 99 below it is not above LAST_MSG.
    WriteIndex({{1}, {99, 0, "ALL", "WW", "K1ABC", "old"}, c.message, {106, 40, "ALL", "WW", "K1ABC", "odd"}});
    WriteText(c.message.number, c.text);
    const JsonValue doc = Json({"--explain", std::to_string(c.message.number)});
    ASSERT_EQ(status_, 0) << console_.err;
    const JsonValue& trial = doc["files"][0]["trial"];
    EXPECT_EQ(trial["decision"].text, c.decision);
    EXPECT_EQ(trial["held"].boolean, c.decision == "held");
    if (c.held_by > 0) {
      EXPECT_EQ(trial["held_by_block"].number, c.held_by);
      EXPECT_EQ(trial["blocks"].items.size(), size_t(c.held_by)) << "blocks after the one that held are not tried";
      EXPECT_EQ(trial["blocks"][size_t(c.held_by) - 1]["look_one"]["match"].text, c.look_one);
    }
    // Checked for every row: where no word was found or the text was not reached, the missing
    // value reads as empty text, the default of the row.
    EXPECT_EQ(trial["text"]["word"].text, c.word);
    if (c.position > 0) {
      EXPECT_EQ(trial["text"]["position"].number, c.position);
    }
    // The real run agrees.
    Program({});
    // The real run comes after the explanation, since it may mark the message held and the
    // explanation would then say already_held. The two sides are compared as yes or no, so the
    // check covers the rows that hold nothing as well.
    EXPECT_EQ(ReadFile("HOLD.OUT").find("Msg.# " + std::to_string(c.message.number)) != std::string::npos,
              c.decision == "held");
    // Removes the report, the index and the rewritten hold.001 of this row, so that the next one
    // starts from a new board.
    ClearScratch();
    WriteBoard();
  }
}

// The decision's name in the JSON document.
std::string DecisionName(MessageDecision::Outcome outcome) {
  switch (outcome) {
    case MessageDecision::kAlreadyHeld: return "already_held";
    case MessageDecision::kAcceptedSender: return "accepted_sender";
    case MessageDecision::kLeftAddressFails:
    case MessageDecision::kRightAddressFails: return "address_fails";
    case MessageDecision::kNoBlock: return "no_search_block";
    case MessageDecision::kNotSearchable: return "text_not_searchable";
    case MessageDecision::kNoMatch: return "no_match";
    case MessageDecision::kHeld: return "held";
  }
  return "?";
}

// The tested entries of a list in the JSON document's form, by the plain
// rules: entries 1 to 5 that are not empty (none for the wildcard of a list
// that holds), each with whether it occurs in the upper-cased field.
std::string PlainEntries(const std::vector<std::string>& entries, const ListKey& key, const IndexRecord& message,
                         size_t block = 0) {
  std::string out;
  if (key.role == ListRole::kHolds && !entries.empty() && entries[0] == "*") return out;
  const std::string field = UpperCase(FieldOf(message, key.field));
  for (size_t k = 0; k < entries.size() && k < kTestedEntries; ++k) {
    if (entries[k].empty()) continue;
    if (block > 0) out += std::to_string(block) + ":";
    out += std::to_string(k + 1) + " " + entries[k] + (field.find(entries[k]) != std::string::npos ? " yes," : " no,");
  }
  return out;
}

std::string ShownEntries(const JsonValue& entries) {
  std::string out;
  for (const JsonValue& e : entries.items) {
    if (e.Has("block")) out += std::to_string(int(e["block"].number)) + ":";
    out += std::to_string(int(e["entry"].number)) + " " + e["text"].text + (e["occurs"].boolean ? " yes," : " no,");
  }
  return out;
}

std::string ShownMatch(const std::string* match) { return match == nullptr ? "null" : *match; }
std::string ShownMatch(const std::optional<std::string>& match) { return match ? *match : "null"; }
std::string ShownMatch(const JsonValue& match) { return match.IsNull() ? "null" : match.text; }

// A table of messages under two files, each explained alone: every test the
// explanation shows is the one DecideMessage made on the same message with
// the same criteria, entry by entry: the outcome, the block that held and
// its match texts, the blocks tried, each tested entry of their lists and
// of the accepted calls with whether it occurs (by the plain rules), the
// address that failed, and the text's answer.
TEST_F(ExplainCaseTest, EachTestShownIsTheDecisionsEntryByEntry) {
  const std::string files[] = {
      "last_msg = 100\r\nleft_addr = al\r\nright_addr = ww%\r\n"
      "search\r\nlook_one = \"FOR SALE\" \"MONEY\" \"CHEAP\" \"X1\" \"X2\" \"SALE\"\r\nlook_two = \"CHEAP\"\r\n"
      "accept_call = \"W1XYZ\" \"K9\"\r\n"
      "search\r\nlook_one = \"CONTEST\"\r\nlook_two = \"RIG\" \"SALE\"\r\naccept_call = \"DL1\"\r\n"
      "search\r\nlook_one = \"NEWS\" \"*\"\r\n"
      "end_search\r\n",
      "last_msg = 100\r\nleft_addr =\r\nright_addr =\r\n"
      "search\r\nlook_one = \"SWAP\"\r\naccept_call = \"K9\"\r\n"
      "search\r\nlook_two = \"*\"\r\n"
      "end_search\r\n",
  };
  enum class Text { kNone, kClean, kWord };
  struct Case {
    RecordSpec message;
    Text text = Text::kClean;
  };
  const Case cases[] = {
      {{101, 0, "ALL", "WW", "K1ABC", "money FOR SALE cheap"}},
      {{102, 0, "ALL", "WW", "K1ABC", "Contest rig"}},
      {{103, 0, "ALL", "WW", "K1ABC", "news of the day"}, Text::kWord},
      {{104, 0, "ALL", "WW", "K1ABC", "weather"}},
      {{105, 0, "ALL", "WW", "K1ABC", "5* hotel"}},
      {{106, 0, "ALL", "WW", "k9abc", "for sale"}},
      {{107, 0, "ALL", "WW", "DL1AA", "for sale"}},
      {{108, 0, "BOB", "WWX", "K1ABC", "for sale"}},
      {{109, 0, "CALL", "WWX", "K1ABC", "for sale"}},
      {{110, 1, "ALL", "WW", "K1ABC", "for sale"}},
      {{111, 0, "ALL", "WW", "K1ABC", "for sale"}, Text::kNone},
      {{112, 0, "ALL", "WW", "K1ABC", "big sale"}},
      {{113, 0, "ALL", "WW", "K1ABC", "swap: news"}, Text::kWord},
  };
  std::vector<RecordSpec> index = {{1}};
  for (const Case& c : cases) {
    index.push_back(c.message);
    if (c.text == Text::kClean) WriteText(c.message.number, "hello there\r\n");
    if (c.text == Text::kWord) WriteText(c.message.number, "a lottery ticket\r\n");
  }
  WriteIndex(index);
  std::set<std::string> reached;  // outcomes, and the blocks that held
  for (size_t f = 0; f < std::size(files); ++f) {
    const std::string& file = files[f];
    WriteConfig(file, "");
    StringFile config_file(file);
    TextReader reader(&config_file, "hold.001");
    const std::optional<ConfigCriteria> criteria = LoadConfigFile(reader);
    ASSERT_TRUE(criteria.has_value());
    for (const Case& c : cases) {
      SCOPED_TRACE("message " + std::to_string(c.message.number) + " under " + file);
      IndexRecord message;
      DecodeRecordInto(BuildRecord(c.message), &message);
      CompiledSelection selection(*criteria);
      const MessageDecision d = DecideMessage(message, *criteria, selection, [&] {
        TextSearchAnswer answer;
        answer.searchable = c.text != Text::kNone;
        if (c.text == Text::kWord) answer.match = WordMatch{1, 3};
        return answer;
      });
      reached.insert(DecisionName(d.outcome) + (d.outcome == MessageDecision::kRightAddressFails ? " (at-BBS)" : ""));
      if (d.outcome == MessageDecision::kHeld) {
        reached.insert("file " + std::to_string(f + 1) + " search " + std::to_string(d.block + 1));
      }

      const JsonValue doc = Json({"--explain", std::to_string(c.message.number)});
      ASSERT_EQ(status_, 0) << console_.err;
      const JsonValue& trial = doc["files"][0]["trial"];
      EXPECT_EQ(trial["decision"].text, DecisionName(d.outcome));
      EXPECT_EQ(trial["held"].boolean, d.outcome == MessageDecision::kHeld);
      if (d.outcome == MessageDecision::kHeld) {
        EXPECT_EQ(trial["held_by_block"].number, double(d.block + 1));
      }

      // The tests before the blocks.
      EXPECT_EQ(trial["already_held"].boolean, d.outcome == MessageDecision::kAlreadyHeld);
      const JsonValue& accept_calls = trial["accept_calls"];
      ASSERT_EQ(accept_calls.IsNull(), d.outcome == MessageDecision::kAlreadyHeld);
      if (!accept_calls.IsNull()) {
        std::string plain;
        for (size_t b = 0; b < criteria->blocks.size(); ++b) {
          plain += PlainEntries(criteria->blocks[b].accept_call(), kListKeys[kAcceptCall], message, b + 1);
        }
        EXPECT_EQ(ShownEntries(accept_calls), plain);
        EXPECT_EQ(ShownEntries(accept_calls).find(" yes,") != std::string::npos,
                  d.outcome == MessageDecision::kAcceptedSender);
      }
      const bool addresses_tried = !accept_calls.IsNull() && d.outcome != MessageDecision::kAcceptedSender;
      ASSERT_EQ(trial["left_address"].IsNull(), !addresses_tried);
      if (addresses_tried) {
        const bool left_accepts = d.outcome != MessageDecision::kLeftAddressFails;
        EXPECT_EQ(trial["left_address"]["accepts"].boolean, left_accepts);
        ASSERT_EQ(trial["right_address"].IsNull(), !left_accepts);
        if (left_accepts) {
          EXPECT_EQ(trial["right_address"]["accepts"].boolean, d.outcome != MessageDecision::kRightAddressFails);
        }
      }

      // The blocks tried, each list that holds entry by entry, and the text.
      const JsonValue& blocks = trial["blocks"];
      ASSERT_EQ(blocks.items.size(), d.blocks_tried);
      for (size_t b = 0; b < d.blocks_tried; ++b) {
        for (size_t l = 0; l < kListCount; ++l) {
          const ListKey& key = kListKeys[l];
          if (key.role != ListRole::kHolds) continue;
          SCOPED_TRACE("search " + std::to_string(b + 1) + " " + std::string(key.key));
          const JsonValue& list = blocks[b][LowerCase(key.key)];
          const std::vector<std::string>& entries = criteria->blocks[b].lists[l].entries;
          EXPECT_EQ(list["wildcard"].boolean, !entries.empty() && entries[0] == "*");
          EXPECT_EQ(ShownEntries(list["entries"]), PlainEntries(entries, key, message));
          EXPECT_EQ(ShownMatch(list["match"]), ShownMatch(ListMatch(UpperCase(FieldOf(message, key.field)), entries)));
          if (d.outcome == MessageDecision::kHeld && b == d.block) {
            EXPECT_EQ(ShownMatch(list["match"]), ShownMatch(d.matches[l])) << "the match the hold reports";
          }
        }
      }
      ASSERT_EQ(trial["text"].IsNull(), d.blocks_tried == 0);
      if (d.blocks_tried > 0) {
        EXPECT_EQ(trial["text"]["searchable"].boolean, d.text.searchable);
        EXPECT_EQ(trial["text"]["word"].IsNull(), !d.text.match.has_value());
      }
    }
  }
  // Each outcome a message can have under a file with blocks, and a hold by
  // each block.
  const std::set<std::string> expected = {
      "already_held",    "accepted_sender", "address_fails",   "address_fails (at-BBS)", "text_not_searchable",
      "no_match",        "held",            "file 1 search 1", "file 1 search 2",        "file 1 search 3",
      "file 2 search 1", "file 2 search 2",
  };
  EXPECT_EQ(reached, expected);
}

TEST_F(ExplainCaseTest, TheTextShowsEachTestInOrder) {
  WriteConfig(kHeader, kBlocks);
  // Title and text both match, so the decision has to name two reasons: CHEAP from LOOK_TWO and
  // lottery, whose first letter is the third of "a lottery ticket".
  WriteIndex({{1}, {105, 0, "ALL", "WW", "K1ABC", "Cheap radio"}});
  WriteText(105, "a lottery ticket\r\n");
  const std::string out = Program({"--explain", "105"});
  ASSERT_EQ(status_, 0);
  const std::vector<std::string> in_order = {
      "Message 105, record 2 of 2 in MAIL/MSGS.DAT",
      "TARVEX/hold.001",
      "  LAST_MSG 100",
      "  status byte 0: 33 or less",
      "  above LAST_MSG: the walk examines it",
      "  status byte even: not held yet",
      "  accepted calls (of every search block): \"W1XYZ\" not found",
      "  LEFT_ADDR empty: accepts every to-call",
      "  RIGHT_ADDR empty: accepts every at-BBS",
      "  search 1",
      "    LOOK_ONE: \"FOR SALE\" not found, \"MONEY\" not found; no match",
      "    LOOK_TWO: \"CHEAP\" found; match \"CHEAP\"",
      "    text MAIL/BB105.MSG: bad word 2 \"lottery\" found at letter 3",
      "  search 2: not tried, a message is held once",
      "  decision: held by search 1 (LOOK_TWO \"CHEAP\", bad word \"lottery\" at letter 3)",
      "Nothing was written, created or deleted.",
  };
  // Each search starts where the last line found ended, so a line that stands too early counts as
  // missing.
  size_t at = 0;
  for (const std::string& line : in_order) {
    // The line feed makes the expected text run to the end of its line: "  search 1" does not
    // match a longer line. A missing line leaves `at` where it was, and the rest are still looked
    // for.
    const size_t found = out.find(line + "\n", at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
    if (found != std::string::npos) at = found + line.size();
  }
}

TEST_F(ExplainCaseTest, AWalkThatEndsFirstAndAHoldByAnEarlierFileAreShown) {
  WriteConfig(kHeader, kBlocks);
  // Record 3 (message 100) ends hold.001's walk before it reaches record 2;
  // with LAST_MSG 50, hold.002's walk goes on.
  WriteFile("tarvex/hold.002",
            "last_msg = 50\r\nleft_addr =\r\nright_addr =\r\nsearch\r\nlook_one = \"SALE\"\r\nend_search\r\n");
  // The newest record is the last one, not the one with the highest number: message 100 in record
  // 3 is met before message 105 in record 2.
  WriteIndex({{1}, {105, 0, "ALL", "WW", "K1ABC", "for sale"}, {100, 0, "ALL", "WW", "K1ABC", "for sale"}});
  WriteText(105, "xx\r\n");
  WriteText(100, "xx\r\n");
  JsonValue doc = Json({"--explain", "105", "/1/2/"});
  // Under hold.001, 100 is not above LAST_MSG 100 and ends the walk at record 3. Under hold.002
  // both numbers are above 50, so record 2 is reached and "for sale" contains SALE.
  EXPECT_EQ(doc["files"][0]["trial"]["decision"].text, "walk_ends_before");
  EXPECT_EQ(doc["files"][0]["trial"]["walk"]["ends_at_record"].number, 3);
  EXPECT_EQ(doc["files"][0]["trial"]["walk"]["ends_at_message"].number, 100);
  EXPECT_EQ(doc["files"][1]["trial"]["decision"].text, "held");
  // Message 100: held by hold.002, already held when hold.002 is named again.
  doc = Json({"--explain", "100", "/2/2/"});
  // The disk still has LAST_MSG 50, as the explanation before this one changed nothing. Within
  // this one the first pass sets it to 100, the number of the last record although 105 is higher,
  // and 100 is not above 100. That test comes before the one for already held, so the second pass
  // says not_newer.
  EXPECT_EQ(doc["files"][0]["trial"]["decision"].text, "held");
  EXPECT_EQ(doc["files"][1]["trial"]["decision"].text, "not_newer")
      << "the second pass reads hold.002 as the first rewrote it, with the newest record's number";
  EXPECT_EQ(doc["files"][1]["trial"]["last_checked"].number, 100);
}

TEST_F(ExplainCaseTest, AMessageHeldEarlierInTheRunNamesTheFileThatHeldIt) {
  WriteConfig(kHeader, kBlocks);
  WriteFile("tarvex/hold.002",
            "last_msg = 100\r\nleft_addr =\r\nright_addr =\r\nsearch\r\nlook_one = \"NEWS\"\r\nend_search\r\n");
  // No search block, so this file can hold nothing; it still walks the index, which shows that
  // already_held is decided before the missing block.
  WriteFile("tarvex/hold.003", "last_msg = 100\r\nleft_addr =\r\nright_addr =\r\nend_search\r\n");
  // 105 is held by hold.001's title test, 104 by hold.002's, and 103 was
  // held before the run.
  WriteIndex({{1},
              {103, 1, "ALL", "WW", "K1ABC", "for sale"},
              {104, 0, "ALL", "WW", "K1ABC", "news"},
              {105, 0, "ALL", "WW", "K1ABC", "for sale"}});
  // Each message needs a text that can be searched, or the title matches could not hold it.
  for (const int n : {103, 104, 105}) WriteText(static_cast<uint16_t>(n), "xx\r\n");
  struct Case {
    uint16_t message;
    std::string tail;
    std::vector<std::string> decisions;  // per file of the tail
    // One entry per file, as in `decisions`; empty also where the message was held before the run
    // began, since no file of this run can be named.
    std::vector<std::string> held_earlier_by;  // "" for null
  };
  // In the first row hold.001 holds 105 and makes its status odd in the overlay, and the next two
  // files meet it so. The third row puts hold.003 first, where 104 is still free and the missing
  // block is the reason.
  const Case cases[] = {
      {105, "/1/2/3/", {"held", "already_held", "already_held"}, {"", "TARVEX/hold.001", "TARVEX/hold.001"}},
      {104, "/1/2/3/", {"no_match", "held", "already_held"}, {"", "", "TARVEX/hold.002"}},
      {104, "/3/2/", {"no_search_block", "held"}, {"", ""}},
      {103, "/1/2/", {"already_held", "already_held"}, {"", ""}},  // held before the run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.message) + " " + c.tail);
    const JsonValue doc = Json({"--explain", std::to_string(c.message), c.tail});
    ASSERT_EQ(doc["files"].items.size(), c.decisions.size());
    for (size_t f = 0; f < c.decisions.size(); ++f) {
      const JsonValue& trial = doc["files"][f]["trial"];
      EXPECT_EQ(trial["decision"].text, c.decisions[f]);
      // A null reads as empty text too, so the null is checked by itself.
      EXPECT_EQ(trial["held_earlier_by"].IsNull(), c.held_earlier_by[f].empty());
      EXPECT_EQ(trial["held_earlier_by"].text, c.held_earlier_by[f]);
    }
  }
  const std::string out = Program({"--explain", "105", "/1/2/"});
  EXPECT_NE(out.find("\n  status byte odd: already held, by TARVEX/hold.001 earlier in this run\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\n  decision: not held: already held, by TARVEX/hold.001 earlier in this run\n"),
            std::string::npos)
      << out;
  // Status 1 from before the run: the sentence ends after "already held", with no file named.
  EXPECT_NE(Program({"--explain", "103", "/1/"}).find("\n  decision: not held: already held\n"), std::string::npos);
}

// --since N: each file examined as if its LAST_MSG were N, as the dry run
// examines it, and its own LAST_MSG left as it stands.
TEST_F(ExplainCaseTest, SinceExaminesEachFileAsTheDryRunDoes) {
  WriteConfig("last_msg = 104\r\nleft_addr =\r\nright_addr =\r\n", kBlocks);
  WriteIndex({{1}, {103, 0, "ALL", "WW", "K1ABC", "for sale"}, {105, 0, "ALL", "WW", "K1ABC", "news"}});
  WriteText(103, "xx\r\n");
  WriteText(105, "xx\r\n");
  struct Case {
    std::vector<std::string> args;
    std::optional<int> since;
    std::string decision;  // of message 103
  };
  const Case cases[] = {
      {{"--explain", "103"}, std::nullopt, "not_newer"},
      {{"--explain", "103", "--since", "100"}, 100, "held"},
      {{"--since", "102", "--explain", "103"}, 102, "held"},
      {{"--explain", "103", "--since", "103"}, 103, "not_newer"},
      {{"--explain", "103", "--since", "105"}, 105, "walk_ends_before"},
  };
  const auto before = TreeSnapshot(dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const JsonValue doc = Json(c.args);
    ASSERT_EQ(status_, 0) << console_.err;
    const JsonValue& trial = doc["files"][0]["trial"];
    EXPECT_EQ(trial["decision"].text, c.decision);
    EXPECT_EQ(trial["last_checked"].number, c.since.value_or(104));
    EXPECT_EQ(doc["since"].IsNull(), !c.since.has_value());
    const std::string text = Program(c.args);
    const std::string since_line = c.since ? "Each configuration file is examined as if its LAST_MSG were " +
                                                 std::to_string(*c.since) + " (--since).\n"
                                           : "";
    EXPECT_EQ(text.find("Each configuration file is examined") != std::string::npos, c.since.has_value()) << text;
    EXPECT_NE(text.find(since_line + "\nTARVEX/hold.001\n  LAST_MSG " + std::to_string(c.since.value_or(104)) +
                        (c.since ? " (--since)\n" : "\n")),
              std::string::npos)
        << text;
    if (!c.since) continue;
    // The dry run with the same --since holds it exactly when the
    // explanation says so.
    const JsonValue dry = Json({"--dry-run", "--since", std::to_string(*c.since)});
    bool held_by_dry_run = false;
    for (const JsonValue& h : dry["configuration_files"][0]["held"].items) {
      held_by_dry_run = held_by_dry_run || h["message"].text == "103";
    }
    EXPECT_EQ(held_by_dry_run, c.decision == "held");
  }
  EXPECT_EQ(TreeSnapshot(dir()), before) << "LAST_MSG stays as the file has it";
}

// Watches a real run for the hold of one message: the block, the match
// texts, the word and its position that it reports.
class HoldWatcher : public RunObserver {
 public:
  explicit HoldWatcher(uint16_t message) : number_(std::to_string(message)) {}

  struct Hold {
    size_t block = 0;  // from 1
    std::string look_one;
    std::string look_two;
    std::optional<std::string> word;
    uint64_t position = 0;
  };
  const std::optional<Hold>& hold() const { return hold_; }
  const std::string& errors() const { return errors_; }

  void OnHeld(const HeldMessage& held) override {
    if (held.entry.message_number_text != number_) return;
    hold_ = Hold{held.block_index + 1, held.entry.look_one_match, held.entry.look_two_match, held.entry.found_word,
                 held.entry.found_position};
  }
  void OnPassedOverAsHeld(uint64_t) override {}
  void OnTurn(const std::string&) override {}
  void OnLoaded(const ConfigCriteria&, const std::vector<std::string>&) override {}
  void OnRewritten(float) override {}
  void OnLeftAsItStands(const std::string& line) override { errors_ += line; }
  void OnError(const RunError&, const std::string& line) override { errors_ += line; }
  void OnBadConfiguration(const std::string& line) override { errors_ += line; }
  void OnNote(const std::string&) override {}

 private:
  std::string number_;
  std::optional<Hold> hold_;
  std::string errors_;
};

// A board of two files that share BADWORD.LST, whose messages are held
// already, at or below LAST_MSG, or never examined.
class AsIfNewTest : public ExplainTest {
 protected:
  static constexpr const char* kFiles[] = {
      "last_msg = 104\r\nleft_addr =\r\nright_addr =\r\n"
      "search\r\nlook_one = \"FOR SALE\"\r\nlook_two = \"CHEAP\"\r\naccept_call = \"W1XYZ\"\r\n"
      "search\r\nlook_one = \"CONTEST\"\r\nend_search\r\n",
      "last_msg = 100\r\nleft_addr =\r\nright_addr =\r\nsearch\r\nlook_one = \"SWAP\"\r\nend_search\r\n",
  };

  // Under `root` ("" or "copy/").
  void LayBoard(const std::string& root) {
    WriteFile(root + "PARMS.BB",
              ";TARVEX_DIR = tarvex/\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n");
    WriteFile(root + "tarvex/BADWORD.LST", "casino\r\nlottery\r\n");
    WriteFile(root + "tarvex/hold.001", kFiles[0]);
    WriteFile(root + "tarvex/hold.002", kFiles[1]);
    WriteFile(root + "mail/msgs.dat", BuildIndex({
                                          {90, 0, "ALL", "WW", "K1ABC", "for sale"},
                                          {101, 1, "ALL", "WW", "K1ABC", "Contest results"},
                                          {102, 0, "ALL", "WW", "K1ABC", "news"},
                                          {103, 1, "ALL", "WW", "W1XYZ", "swap meet"},
                                          {104, 0, "ALL", "WW", "K1ABC", "cheap radio for sale"},
                                          {105, 1, "ALL", "WW", "K1ABC", "for sale"},
                                          {106, 34, "ALL", "WW", "K1ABC", "for sale"},
                                          {107, 35, "ALL", "WW", "K1ABC", "for sale"},
                                          {108, 1, "ALL", "WW", "K1ABC", "news"},  // no text
                                          {109, 0, "ALL", "WW", "K1ABC", "Cheap rig"},
                                      }));
    const std::pair<int, const char*> texts[] = {
        {90, "a casino\r\n"},  {101, "results\r\n"},        {102, "win the lottery\r\n"},
        {103, "hello\r\n"},    {104, "a casino night\r\n"}, {105, "hi there\r\n"},
        {106, "a casino\r\n"}, {107, "a casino\r\n"},       {109, "a lottery win\r\n"},
    };
    for (const auto& [number, text] : texts) WriteFile(root + "mail/BB" + std::to_string(number) + ".MSG", text);
  }

  void SetUp() override {
    ExplainTest::SetUp();
    LayBoard("");
  }

  // A real run of hold.00`file` alone, in-process, on a copy of the board
  // on which message `number` (record `record`) is new to it: its status
  // byte lowered from odd to even, and the file's LAST_MSG below it.
  HoldWatcher RunOnCopyAsNew(size_t file, uint16_t number, uint64_t record, bool* held_in_index) {
    std::filesystem::remove_all(dir() + "/copy");
    LayBoard("copy/");
    std::string index = ReadFile("copy/mail/msgs.dat");
    const size_t status_at = static_cast<size_t>(record - 1) * kRecordSize + kStatusOffset;
    char& status = index[status_at];
    if (status % 2 != 0 && static_cast<uint8_t>(status) <= kHighestExaminedStatus) --status;
    WriteFile("copy/mail/msgs.dat", index);
    std::string config = kFiles[file - 1];
    config.replace(0, config.find("\r\n"), "last_msg = " + std::to_string(number - 1));
    WriteFile("copy/tarvex/hold.00" + std::to_string(file), config);

    HoldWatcher watcher(number);
    std::filesystem::current_path(dir() + "/copy");
    Platform platform{fs_, clock_, console_};
    const RunSettings settings;
    RunSequence(platform, "/" + std::to_string(file) + "/", settings, &watcher);
    std::filesystem::current_path(dir());
    const std::string after = ReadFile("copy/mail/msgs.dat");
    *held_in_index = static_cast<uint8_t>(after[status_at]) % 2 != 0 &&
                     static_cast<uint8_t>(after[status_at]) <= kHighestExaminedStatus;
    return watcher;
  }
};

// Each message of the board under /1/2/: the walk's own verdict, then, for
// one the walk passes over as held already or does not come to, what each
// file's rules decide on it as if it were new. Each such decision is held
// to a real run of that file on a copy of the board where the message is
// new to it: held or not, and the block, match texts, word and position
// the run reports.
TEST_F(AsIfNewTest, EachFilesDecisionAsIfNewIsWhatARealRunOfItDecides) {
  struct PerFile {
    std::string walk;  // the trial's decision
    std::string as_if_new;  // its decision, "" when none is given
  };
  struct Case {
    uint16_t number;
    uint64_t record;
    bool held;  // the status byte says so
    PerFile files[2];
  };
  const Case cases[] = {
      // hold.001's walk ends at 104 (its LAST_MSG) before it comes to these.
      {101, 2, true, {{"walk_ends_before", "held"}, {"already_held", "no_match"}}},
      {102, 3, false, {{"walk_ends_before", "held"}, {"held", ""}}},
      {103, 4, true, {{"walk_ends_before", "accepted_sender"}, {"already_held", "held"}}},
      {104, 5, false, {{"not_newer", "held"}, {"held", ""}}},
      {105, 6, true, {{"already_held", "held"}, {"already_held", "no_match"}}},
      {108, 9, true, {{"already_held", "text_not_searchable"}, {"already_held", "text_not_searchable"}}},
      // Held by hold.001 in this run: hold.002 finds it held already.
      {109, 10, false, {{"held", ""}, {"already_held", "held"}}},
      // Never examined, whatever LAST_MSG: no hold mark to lower.
      {90, 1, false, {{"record_one", "record_one"}, {"record_one", "record_one"}}},
      {106, 7, false, {{"status_above_33", "status_above_33"}, {"status_above_33", "status_above_33"}}},
      {107, 8, false, {{"status_above_33", "status_above_33"}, {"status_above_33", "status_above_33"}}},
  };
  std::set<std::string> reached;  // what the decisions as if new held by
  for (const Case& c : cases) {
    const std::string number = std::to_string(c.number);
    SCOPED_TRACE("message " + number);
    const JsonValue doc = Json({"--explain", number, "/1/2/"});
    ASSERT_EQ(status_, 0) << console_.err;
    EXPECT_EQ(doc["message"]["held"].boolean, c.held);
    const std::string text = Program({"--explain", number, "/1/2/"});
    EXPECT_EQ(text.find("  held: status byte ") != std::string::npos, c.held) << text;
    for (size_t f = 0; f < 2; ++f) {
      SCOPED_TRACE("hold.00" + std::to_string(f + 1));
      const JsonValue& file = doc["files"][f];
      EXPECT_EQ(file["trial"]["decision"].text, c.files[f].walk);
      const JsonValue& as_new = file["as_if_new"];
      ASSERT_EQ(as_new.IsNull(), c.files[f].as_if_new.empty());
      if (as_new.IsNull()) continue;
      EXPECT_EQ(as_new["decision"].text, c.files[f].as_if_new);
      EXPECT_FALSE(as_new.Has("as_if_new")) << "one level";

      bool held_in_index = false;
      const HoldWatcher run = RunOnCopyAsNew(f + 1, c.number, c.record, &held_in_index);
      EXPECT_EQ(run.errors(), "");
      EXPECT_EQ(as_new["held"].boolean, run.hold().has_value());
      EXPECT_EQ(held_in_index, run.hold().has_value()) << "the run wrote what it held";
      if (!run.hold() || !as_new["held"].boolean) continue;
      const size_t block = size_t(as_new["held_by_block"].number);
      EXPECT_EQ(block, run.hold()->block);
      const JsonValue& lists = as_new["blocks"][block - 1];
      EXPECT_EQ(ShownMatch(lists["look_one"]["match"]), run.hold()->look_one.empty() ? "null" : run.hold()->look_one);
      EXPECT_EQ(ShownMatch(lists["look_two"]["match"]), run.hold()->look_two.empty() ? "null" : run.hold()->look_two);
      EXPECT_EQ(ShownMatch(as_new["text"]["word"]), ShownMatch(run.hold()->word));
      if (run.hold()->word) {
        EXPECT_EQ(as_new["text"]["position"].number, double(run.hold()->position));
      }
      reached.insert("hold.00" + std::to_string(f + 1) + " search " + std::to_string(block) +
                     (run.hold()->look_one.empty() ? "" : " LOOK_ONE") +
                     (run.hold()->look_two.empty() ? "" : " LOOK_TWO") + (run.hold()->word ? " word" : ""));
    }
  }
  const std::set<std::string> expected = {
      "hold.001 search 1 LOOK_ONE",
      "hold.001 search 1 LOOK_ONE LOOK_TWO word",
      "hold.001 search 1 word",
      "hold.001 search 2 LOOK_ONE",
      "hold.002 search 1 LOOK_ONE",
      "hold.002 search 1 word",
  };
  EXPECT_EQ(reached, expected);
}

// The text: a held message says so first, and each file's decision as if
// new follows its walk's verdict, with every test it makes.
TEST_F(AsIfNewTest, AHeldMessageSaysSoFirstAndEachFileSaysWhatItDecidesAsIfNew) {
  EXPECT_EQ(Program({"--explain", "101", "/1/2/"}),
            "Message 101, record 2 of 10 in MAIL/MSGS.DAT\n"
            "  held: status byte 1 (odd)\n"
            "  from \"K1ABC\" to \"ALL\" @ \"WW\", status byte 1\n"
            "  title \"Contest results\"\n"
            "\n"
            "TARVEX/hold.001\n"
            "  LAST_MSG 104\n"
            "  status byte 1: 33 or less\n"
            "  the walk ends first at record 5, message 104, which is not above LAST_MSG\n"
            "  decision: not held: the walk ends before it comes to this message\n"
            "  as if new:\n"
            "    status byte 0, above LAST_MSG\n"
            "    accepted calls (of every search block): \"W1XYZ\" not found\n"
            "    LEFT_ADDR empty: accepts every to-call\n"
            "    RIGHT_ADDR empty: accepts every at-BBS\n"
            "    search 1\n"
            "      LOOK_ONE: \"FOR SALE\" not found; no match\n"
            "      LOOK_TWO: \"CHEAP\" not found; no match\n"
            "      text MAIL/BB101.MSG: no bad word found\n"
            "    search 2\n"
            "      LOOK_ONE: \"CONTEST\" found; match \"CONTEST\"\n"
            "      LOOK_TWO: no entry: no match\n"
            "      text: the same answer as for search 1\n"
            "    decision: held by search 2 (LOOK_ONE \"CONTEST\")\n"
            "\n"
            "TARVEX/hold.002\n"
            "  LAST_MSG 100\n"
            "  status byte 1: 33 or less\n"
            "  above LAST_MSG: the walk examines it\n"
            "  status byte odd: already held\n"
            "  decision: not held: already held\n"
            "  as if new:\n"
            "    status byte 0, above LAST_MSG\n"
            "    accepted calls: none listed\n"
            "    LEFT_ADDR empty: accepts every to-call\n"
            "    RIGHT_ADDR empty: accepts every at-BBS\n"
            "    search 1\n"
            "      LOOK_ONE: \"SWAP\" not found; no match\n"
            "      LOOK_TWO: no entry: no match\n"
            "      text MAIL/BB101.MSG: no bad word found\n"
            "    decision: not held: no search block matches\n"
            "\n"
            "Nothing was written, created or deleted.\n");
  struct Case {
    std::string number;
    std::string held_line;  // "" when there is none
    std::string hold_001;  // lines of hold.001's section
  };
  const Case cases[] = {
      // A message at LAST_MSG, not held: its decision as if new follows the
      // walk's verdict, with the word and its position.
      {"104", "",
       "  not above LAST_MSG: the walk ends here\n"
       "  decision: not held: the walk ends at this message\n"
       "  as if new:\n"
       "    status byte 0, above LAST_MSG\n"},
      {"105", "  held: status byte 1 (odd)\n", "    decision: held by search 1 (LOOK_ONE \"FOR SALE\")\n"},
      // A status byte above 33 is no hold mark, odd or even.
      {"106", "",
       "  decision: not held: a status byte above 33 is passed over\n"
       "  as if new:\n"
       "    status byte 34: above 33, passed over at once, whatever LAST_MSG\n"
       "    decision: not held: never examined\n"},
      {"107", "",
       "    status byte 35: above 33, passed over at once, whatever LAST_MSG\n"
       "    decision: not held: never examined\n"},
      {"90", "",
       "  decision: not held: the walk never examines record 1\n"
       "  as if new:\n"
       "    record 1: the walk never examines it, whatever LAST_MSG\n"
       "    decision: not held: never examined\n"},
      // Decided as a new message: nothing to add.
      {"109", "", "  decision: held by search 1 (LOOK_TWO \"CHEAP\", bad word \"lottery\" at letter 3)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("message " + c.number);
    const std::string out = Program({"--explain", c.number, "/1/"});
    const size_t file = out.find("\nTARVEX/hold.001\n");
    ASSERT_NE(file, std::string::npos) << out;
    const std::string message = out.substr(0, file);
    const std::string section = out.substr(file);
    // The held line comes first, right under the message's own line.
    EXPECT_EQ(message.find("  held: "), c.held_line.empty() ? std::string::npos : message.find('\n') + 1) << out;
    EXPECT_NE(message.find(c.held_line), std::string::npos) << out;
    EXPECT_NE(section.find(c.hold_001), std::string::npos) << section;
    EXPECT_EQ(section.find("as if new:") == std::string::npos, c.number == "109") << section;
  }
}

TEST_F(ExplainCaseTest, NothingOnDiskChangesNotEvenAMissingTextOrWordList) {
  WriteConfig(kHeader, kBlocks);
  // With the word list gone and no message text written, two files the program looks for are
  // missing, and neither may appear in the tree afterwards.
  std::filesystem::remove(dir() + "/tarvex/BADWORD.LST");
  WriteIndex({{1}, {104, 0, "ALL", "WW", "K1ABC", "FOR SALE"}, {105, 0, "ALL", "WW", "K1ABC", "FOR SALE"}});
  const auto before = TreeSnapshot(dir());
  const JsonValue doc = Json({"--explain", "104"});
  // The title matches FOR SALE, but a message whose text is missing is not held.
  EXPECT_EQ(doc["files"][0]["trial"]["decision"].text, "text_not_searchable");
  EXPECT_EQ(doc["files"][0]["trial"]["text"]["path"].text, "MAIL/BB104.MSG");
  EXPECT_FALSE(doc["files"][0]["trial"]["text"]["searchable"].boolean);
  // The text form is run as well, so the one snapshot comparison below covers both.
  Program({"--explain", "104"});
  EXPECT_EQ(TreeSnapshot(dir()), before);
}

TEST_F(ExplainCaseTest, FilesARunCannotUseShowTheRunsOwnMessages) {
  // The walk meets 105 first and then 104, so a failure at 105 keeps the turn from ever reaching
  // 104.
  WriteIndex({{1}, {104, 0, "ALL", "WW", "K1ABC", "FOR SALE"}, {105, 0, "ALL", "WW", "K1ABC", "FOR SALE"}});
  WriteText(104, "xx\r\n");
  // hold.003 is missing, hold.001 holds; a directory in place of message
  // 105's text ends hold.002's turn before it comes to message 104.
  WriteConfig(kHeader, kBlocks);
  WriteFile("tarvex/hold.002", "last_msg = 100\r\nleft_addr =\r\nright_addr =\r\nsearch\r\nlook_one = \"SALE\"\r\n");
  MakeDir("mail/BB105.MSG");
  // Four files with four outcomes: 3 is missing and the run goes on, 1 is read but its turn ends
  // at message 105, 2 is bad and ends the run, and 4 is not reached.
  JsonValue doc = Json({"--explain", "104", "/3/1/2/4/"});
  ASSERT_EQ(doc["files"].items.size(), 4u);
  EXPECT_FALSE(doc["files"][0]["read"].boolean);
  EXPECT_NE(doc["files"][0]["console"].text.find("Couldn't find Config.file TARVEX/hold.003"), std::string::npos);
  // `read` is true here and a trial exists: the error ended the turn, not the loading of the file.
  EXPECT_EQ(doc["files"][1]["trial"]["decision"].text, "turn_ends_before")
      << "message 105's text fails first in hold.001";
  EXPECT_NE(doc["files"][1]["console"].text.find("Error # 75 Msg.# 105 Aborted"), std::string::npos)
      << doc["files"][1]["console"].text;
  EXPECT_FALSE(doc["files"][2]["read"].boolean) << "hold.002 has no END_SEARCH: a bad configuration file";
  EXPECT_NE(doc["files"][2]["console"].text.find("SRV>:Bad TARVEX/hold.002 configuration file"), std::string::npos);
  EXPECT_FALSE(doc["files"][3]["read"].boolean) << "the run ends at the bad configuration file";
  // Null and not a trial with default values, which would read as no_match.
  EXPECT_TRUE(doc["files"][3]["trial"].IsNull());

  // The message whose text fails: the error ends the turn there.
  doc = Json({"--explain", "105"});
  EXPECT_EQ(doc["files"][0]["trial"]["decision"].text, "error");
  EXPECT_EQ(doc["files"][0]["trial"]["error"].text, "error 75 (Path/File access error) on MAIL/BB105.MSG");
  // The path is given although the text could not be opened, so the reader can see which file
  // failed.
  EXPECT_EQ(doc["files"][0]["trial"]["text"]["path"].text, "MAIL/BB105.MSG");
  Program({"/1/"});
  EXPECT_FALSE(Exists("HOLD.OUT")) << "the real run holds nothing either";
}

TEST_F(ExplainCaseTest, AMessageNotInTheIndexIsStatusOne) {
  WriteConfig(kHeader, kBlocks);
  // Record 1 counts in the "(2 records)" of the message, although the walk never examines it.
  WriteIndex({{1}, {105}});
  EXPECT_EQ(Program({"--explain", "7"}), "");
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(console_.err, "tarvex: message 7 is not in the message index \"MAIL/MSGS.DAT\" (2 records)\n");
  // With --json the failure is a document on standard output, carrying the exit status, and
  // standard error stays empty.
  const JsonValue doc = Json({"--explain", "7"});
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(console_.err, "");
  EXPECT_EQ(doc["mode"].text, "explain");
  EXPECT_EQ(doc["status"].number, 1);
  EXPECT_EQ(doc["error"].text, "message 7 is not in the message index \"MAIL/MSGS.DAT\" (2 records)");
}

TEST_F(ExplainCaseTest, TestTriesAMessageThatIsNotOnTheBoard) {
  WriteConfig(kHeader, kBlocks);
  // Only record 1: --test needs an index but no message in it.
  WriteIndex({{1}});
  // One byte E9, a space, then casino at letter 3. The byte is not valid UTF-8 by itself, so the
  // text must be searched byte by byte.
  WriteFile("draft.txt", "\xe9 casino!\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string decision;
    std::string word;
  };
  // The second row has a matching title but no --text, and is not held for want of a text. The
  // third has --test in the middle, as the options may come in any order, and its sender is on the
  // accept_call list.
  const Case cases[] = {
      {{"--test", "--title", "Radio for sale", "--text", "draft.txt"}, "held", "casino"},
      {{"--test", "--title", "Radio for sale"}, "text_not_searchable", ""},
      {{"--title", "news", "--from", "W1XYZ", "--test", "--text", "draft.txt"}, "accepted_sender", ""},
      {{"--test", "/1/", "--title", "news", "--to", "ALL", "--at", "WW", "--text", "draft.txt"}, "held", "casino"},
  };
  const auto before = TreeSnapshot(dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2]);
    const JsonValue doc = Json(c.args);
    ASSERT_EQ(status_, 0) << console_.err;
    EXPECT_EQ(doc["mode"].text, "test");
    // Null and not 0, since the message has no number on the board.
    EXPECT_TRUE(doc["message"]["number"].IsNull());
    const JsonValue& trial = doc["files"][0]["trial"];
    EXPECT_EQ(trial["decision"].text, c.decision);
    EXPECT_EQ(trial["text"]["word"].text, c.word);
  }
  EXPECT_EQ(TreeSnapshot(dir()), before);
  const std::string out = Program({"--test", "--title", "Radio for sale", "--text", "draft.txt"});
  EXPECT_NE(out.find("A message not on the BBS\n  from \"\" to \"\" @ \"\"\n  title \"Radio for sale\"\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("    text draft.txt: bad word 1 \"casino\" found at letter 3\n"), std::string::npos) << out;
  // JSON writes the byte E9 as the character of that number.
  EXPECT_NE(Program({"--test", "--title", "\xe9t\xe9", "--json"}).find("\"title\":\"\\u00e9t\\u00e9\""),
            std::string::npos);
}

TEST_F(ExplainCaseTest, TestTakesItsValuesAsTheIndexStoresThemAndSaysSo) {
  // Exact addresses, an accepted call that only a sender of more than six
  // characters could hold, a subject string past the title's 128th byte.
  WriteConfig("last_msg = 100\r\nleft_addr = all%\r\nright_addr = ww%\r\n",
              "search\r\nlook_one = \"SPAM\"\r\naccept_call = \"YZ12\"\r\n");
  WriteIndex({{1}});
  WriteFile("draft.txt", "hello\r\n");
  // 126 times x and then SPAM make 130 bytes. Cut to 128, the title ends in "SP", so the entry
  // SPAM, which the whole string contains, no longer matches.
  const std::string long_title = std::string(kTitleField.width - 2, 'x') + "SPAM";
  struct Adjusted {
    std::string option, given, taken;
    bool cut, upper_cased;
  };
  struct Case {
    std::string name;
    std::vector<std::string> args;  // after --test and --text draft.txt
    std::string decision;
    std::vector<Adjusted> adjusted;
  };
  // The first row is held with nothing adjusted, and each later row changes one thing. "w1xyz12"
  // contains the accepted call YZ12, but as W1XYZ1 it does not, so the message is held. WWABCDEFGH
  // is not equal to WW, and the address fails. The adjustments are listed from, to, at, whatever
  // the order on the command line.
  const Case cases[] = {
      {"values as stored need nothing", {"--title", "SPAM", "--to", "ALL", "--at", "WW", "--from", "K1ABC"}, "held", {}},
      {"a lower-case call and BBS are upper-cased",
       {"--title", "SPAM", "--to", "all", "--at", "ww", "--from", "k1abc"},
       "held",
       {{"--from", "k1abc", "K1ABC", false, true}, {"--to", "all", "ALL", false, true}, {"--at", "ww", "WW", false, true}}},
      {"a BBS longer than ten characters is cut",
       {"--title", "SPAM", "--to", "ALL", "--at", "WWABCDEFGHIJ"},
       "address_fails",
       {{"--at", "WWABCDEFGHIJ", "WWABCDEFGH", true, false}}},
      {"a sender of more than six characters is cut, and no longer accepted",
       {"--title", "SPAM", "--to", "ALL", "--at", "WW", "--from", "w1xyz12"},
       "held",
       {{"--from", "w1xyz12", "W1XYZ1", true, true}}},
      {"a title is cut to 128 characters, its letter case kept",
       {"--title", long_title, "--to", "ALL", "--at", "WW"},
       "no_match",
       {{"--title", long_title, long_title.substr(0, kTitleField.width), true, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--test", "--text", "draft.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const JsonValue doc = Json(args);
    ASSERT_EQ(status_, 0) << console_.err;
    EXPECT_EQ(doc["files"][0]["trial"]["decision"].text, c.decision);
    const JsonValue& adjusted = doc["message"]["adjusted"];
    // Asserted, as the loop below indexes both lists by the same number.
    ASSERT_EQ(adjusted.items.size(), c.adjusted.size());
    for (size_t i = 0; i < c.adjusted.size(); ++i) {
      const Adjusted& a = c.adjusted[i];
      EXPECT_EQ(adjusted[i]["option"].text, a.option);
      EXPECT_EQ(adjusted[i]["given"].text, a.given);
      EXPECT_EQ(adjusted[i]["taken"].text, a.taken);
      EXPECT_EQ(adjusted[i]["cut"].boolean, a.cut);
      EXPECT_EQ(adjusted[i]["upper_cased"].boolean, a.upper_cased);
      // Without its two dashes the option is the key in the message object: "--from" gives "from".
      EXPECT_EQ(doc["message"][a.option.substr(2)].text, a.taken) << "the message shown holds the stored value";
    }
    // The text says the same, one line for each value taken otherwise.
    const std::string text = Program(args);
    for (const Adjusted& a : c.adjusted) {
      EXPECT_NE(text.find("  " + a.option + " \"" + a.given + "\" is taken as \"" + a.taken + "\""), std::string::npos)
          << text;
    }
    // A message with no adjustment must not have the line at all, or users would look for a change
    // that was not made.
    if (c.adjusted.empty()) {
      EXPECT_EQ(text.find(" is taken as "), std::string::npos) << text;
    }
  }
  // Both changes to one value go into one sentence, joined by "and".
  const std::string text = Program({"--test", "--text", "draft.txt", "--title", "t", "--from", "w1xyz12"});
  EXPECT_NE(text.find("  --from \"w1xyz12\" is taken as \"W1XYZ1\", as the index stores it: upper-cased and cut "
                      "to the 6 characters of its field\n"),
            std::string::npos)
      << text;
}

// The path of --text is taken exactly as typed. The BBS's own paths are not: these tests write
// them in lower case, as tarvex/ and mail/, and the program names them in upper case.
TEST_F(ExplainCaseTest, TheTextOfATestIsAPlainPathReadOnly) {
  WriteConfig(kHeader, kBlocks);
  WriteIndex({{1}});
  WriteFile("Draft.TXT", "a casino\r\n");
  WriteFile("notes\\draft.txt", "a casino\r\n");  // a backslash is part of a Linux name
  // A path that exists but is a directory must fail when it is read, with a reason other than a
  // missing file.
  MakeDir("mail");
  struct Case {
    std::string path;
    std::string failure;  // empty: read and searched
  };
  // Draft.TXT is there, so "draft.txt" and "DRAFT.TXT" fail only by their letter case. In the last
  // row the tab and the byte 9B are shown as \t and \x9B, so a file name cannot send control
  // characters to the terminal.
  const Case cases[] = {
      {"Draft.TXT", ""},
      {"notes\\draft.txt", ""},
      {"draft.txt", "--text draft.txt: cannot be read: No such file or directory"},  // no other letter case
      {"DRAFT.TXT", "--text DRAFT.TXT: cannot be read: No such file or directory"},
      {"mail", "--text mail: cannot be read: Is a directory"},
      {"a\tb\x9b", "--text a\\tb\\x9B: cannot be read: No such file or directory"},  // shown escaped
  };
  const auto before = TreeSnapshot(dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::vector<std::string> args = {"--test", "--title", "news", "--text", c.path};
    const std::string out = Program(args);
    if (c.failure.empty()) {
      EXPECT_EQ(status_, 0) << console_.err;
      EXPECT_NE(out.find("bad word 1 \"casino\" found at letter 3"), std::string::npos) << out;
      // A file that was read has no failure to compare; the rest of the loop is for the others.
      continue;
    }
    EXPECT_EQ(status_, 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(console_.err, "tarvex: " + c.failure + "\n") << "the file named once, escaped";
    // With --json the failure is the document, and standard error stays empty.
    const JsonValue doc = Json(args);
    EXPECT_EQ(status_, 2);
    EXPECT_EQ(console_.err, "");
    EXPECT_EQ(doc["mode"].text, "test");
    EXPECT_EQ(doc["status"].number, 2);
    EXPECT_EQ(doc["error"].text, c.failure);
  }
  EXPECT_EQ(TreeSnapshot(dir()), before);
}

TEST_F(ExplainCaseTest, LinesTheseOptionsCannotUseAreStatusTwoAndTouchNothing) {
  WriteConfig(kHeader, kBlocks);
  WriteIndex({{1}, {105}});
  const auto before = TreeSnapshot(dir());
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // 65536 is one more than a 16-bit message number can be, and has to be refused, not wrapped
  // round to 0. "-1" is refused as a number, not as an unknown option. The last row is a correct
  // line whose file is missing, which gives the same status 2.
  const Case cases[] = {
      {{"--explain"}, "--explain needs a message number N"},
      {{"--explain", "x"}, "--explain needs a message number N, not \"x\""},
      {{"--explain", "65536"}, "--explain needs a message number N, not \"65536\""},
      {{"--explain", "-1"}, "--explain needs a message number N, not \"-1\""},
      {{"--explain", "105", "--test", "--title", "t"}, "--explain and --test do not go together"},
      {{"--test"}, "--test needs --title T"},
      {{"--test", "--title"}, "--title needs a title T"},
      {{"--explain", "105", "--from", "K1ABC"}, "--from goes only with --test"},
      {{"--explain", "105", "--chek"}, "unknown option \"--chek\""},
      {{"--test", "--title", "t", "--text", "missing.txt"}, "--text missing.txt: cannot be read: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Nothing may go to standard output, so a script that reads it does not take an error for an
    // explanation.
    EXPECT_EQ(Program(c.args), "");
    EXPECT_EQ(status_, 2);
    // The hint to --help belongs to errors in the command line itself; it would not help with a
    // file that cannot be read.
    const std::string usage = c.error.rfind("--text ", 0) == 0 ? "" : " (tarvex --help lists the options)";
    EXPECT_EQ(console_.err, "tarvex: " + c.error + usage + "\n");
  }
  // Compared once after all rows, so a change made by any of them shows here.
  EXPECT_EQ(TreeSnapshot(dir()), before);
}

}  // namespace
}  // namespace tarvex
