// The check's text and JSON document, rendered from facts built here: no
// board on disk, so each rule of the rendering shows on its own.
#include "cli/check_facts.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex {
namespace {

// Fills one CheckFacts by hand with a file that was read, a file that failed, one note and two
// warnings, so that a single rendering passes through most branches. The full-text, quiet and JSON
// tests compare whole outputs built from it, and the table of smaller rules changes one aspect of
// a fresh copy and looks for a fragment. A change to any value here therefore has to be carried
// into the expected strings of several tests. The one error decides the verdict, and with it
// status 2 in the JSON.
CheckFacts SomeFacts() {
  CheckFacts facts;
  facts.tail = "/1/2/";
  facts.host.read = true;
  // Filled by position, in the order the expected text shows the values: BB_SIGN, MSG_FILE,
  // MSG_DIR, ;TARVEX_DIR. The empty last one must come out as the current directory.
  facts.host.params = {"W1AW", "MAIL/MSGS.DAT", "MAIL/", ""};
  facts.host.index_note = "3 records";
  facts.host.index_records = 3;
  // Newest first: the JSON takes its newest_message, 12, from the front.
  facts.host.newest_messages = {12, 11};
  facts.report.path = "HOLD.OUT";
  facts.report.exists = true;

  ConfigCriteria c;
  // Message 11 equals this number and is still examined, because the walk ends on the first
  // message not above it. That gives the 2 messages, 12 down to 11, set in the Examined below.
  c.last_checked = 11;
  c.left_address = "ALL";
  c.left_exact = true;
  // The right address stays empty while its exact mark is set, so the text must say that the mark
  // has no effect and every at-BBS is accepted.
  c.right_exact = true;
  SearchBlock wide;
  wide.lists[kLookOne].entries = {"*"};
  SearchBlock narrow;
  // Six entries, one more than the five that are tested, so that "F" alone gets the "never tested"
  // remark. The JSON lists all six without a remark.
  narrow.lists[kLookOne].entries = {"A", "B", "C", "D", "E", "F"};
  narrow.lists[kAcceptCall].entries = {"K1ABC"};
  c.blocks = {wide, narrow};
  // The members of Examined are the count, the newest, the last and the new LAST_MSG. The two
  // lists after it are errors, then notes, so this file has a note and no error.
  facts.configs.push_back({"hold.001", c, Examined{2, 12, 11, 12}, {}, {{"hold.001", "a note"}}});
  // Without criteria the text shows only the error under the file's heading, and the JSON entry
  // stops after "read":false.
  facts.configs.push_back({"hold.002", std::nullopt, std::nullopt, {{"hold.002", "not read: a run reports this"}}, {}});

  facts.words.path = "BADWORD.LST";
  facts.words.read = true;
  // The empty second word keeps its number in the list and is marked as matching nothing, rather
  // than being dropped.
  facts.words.words = {"cash", ""};
  facts.words.never_read = {"late"};
  facts.words.used_by = {"hold.001"};
  // The quote ends in a real tab, which the text must show as \t. The quotation marks stay bare in
  // the text and are escaped only in the JSON.
  facts.warnings.push_back({"hold.001 line 4", std::string("look_one = \"A\"\t"), "a warning"});
  // Without a quote the text drops the colon after the place, and the JSON gives null for "line".
  facts.warnings.push_back({"command tail", std::nullopt, "another"});
  return facts;
}

// The end of both texts of SomeFacts().
const std::string kWarningsAndVerdict =
    "Warnings\n"
    "  hold.001 line 4: look_one = \"A\"\\t\n"
    "    a warning\n"
    "  command tail\n"
    "    another\n"
    "\n"
    "A run would meet 1 error (the lines marked \"error:\").\n";

// Pins the order of the sections and the alignment of the columns. An error stands under its own
// file's heading, so it does not repeat the file name as the quiet text does.
TEST(CheckFactsTest, TextShowsEachFileAsARunReadsIt) {
  EXPECT_EQ(CheckText(SomeFacts(), false),
            "Host parameters from PARMS.BB\n"
            "  BB_SIGN      \"W1AW\"\n"
            "  MSG_FILE     \"MAIL/MSGS.DAT\"  3 records\n"
            "  MSG_DIR      \"MAIL/\"\n"
            "  ;TARVEX_DIR  \"\"  the current directory\n"
            "\n"
            "Report file HOLD.OUT\n"
            "  exists: a run appends its entries\n"
            "\n"
            "Configuration file hold.001\n"
            "  note: a note\n"
            "  LAST_MSG     11\n"
            "  a run examines 2 messages, 12 down to 11\n"
            "  new LAST_MSG 12\n"
            "  LEFT_ADDR    \"ALL\"         exact: the to-call must be ALL\n"
            "  RIGHT_ADDR   \"\"            exact mark, but an empty address accepts every at-BBS\n"
            "  search 1\n"
            "    LOOK_ONE     1 \"*\"  wildcard: every title matches\n"
            "    LOOK_TWO     none\n"
            "    ACCEPT_CALL  none\n"
            "  search 2\n"
            "    LOOK_ONE     1 \"A\"\n"
            "                 2 \"B\"\n"
            "                 3 \"C\"\n"
            "                 4 \"D\"\n"
            "                 5 \"E\"\n"
            "                 6 \"F\"  never tested: only entries 1 to 5 are\n"
            "    LOOK_TWO     none\n"
            "    ACCEPT_CALL  1 \"K1ABC\"\n"
            "\n"
            "Configuration file hold.002\n"
            "  error: not read: a run reports this\n"
            "\n"
            "Bad-word list BADWORD.LST\n"
            "  used by hold.001: its words hold messages under every configuration file that has a search block\n"
            "  1  \"cash\"\n"
            "  2  \"\"  empty: matches nothing\n"
            "  never read (only the first 50 entries are): \"late\"\n"
            "\n" +
                kWarningsAndVerdict);
}

TEST(CheckFactsTest, QuietShowsTheErrorsWithTheirFilesTheWarningsAndTheVerdict) {
  EXPECT_EQ(CheckText(SomeFacts(), true),
            "error: hold.002: not read: a run reports this\n"
            "\n" +
                kWarningsAndVerdict);
  // Default facts have host.read false yet give the good verdict: it follows from the lists of
  // errors and warnings, not from the read flags. The quiet text also leaves out the "No
  // warnings." line that the full text prints.
  CheckFacts sound;
  EXPECT_EQ(CheckText(sound, true), "A run would read every file without error and pass over nothing.\n");
  // A path that is empty has no name to show: the text names its key.
  CheckFacts unnamed;
  // With an empty file name the prefix must be "error: " alone, with no second colon before the
  // text.
  unnamed.host.errors.push_back({"", "the index has no name (MSG_FILE)"});
  EXPECT_EQ(CheckText(unnamed, true),
            "error: the index has no name (MSG_FILE)\n\nA run would meet 1 error (the lines marked \"error:\").\n");
}

// Pins the order of the keys as well as the values, since the whole document is compared as one
// string. LAST_MSG and new_LAST_MSG must print as 11 and 12 with no decimals, although the new one
// is held as a float. Errors and notes are gathered in lists at the end, each with its file,
// instead of standing under the files.
TEST(CheckFactsTest, JsonHoldsTheFactsOfTheText) {
  EXPECT_EQ(CheckJson(SomeFacts()),
            "{\"status\":2,\"verdict\":\"A run would meet 1 error (the lines marked \\\"error:\\\").\","
            "\"command_tail\":\"/1/2/\","
            "\"host_parameters\":{\"file\":\"PARMS.BB\",\"read\":true,\"BB_SIGN\":\"W1AW\","
            "\"MSG_FILE\":\"MAIL/MSGS.DAT\",\"MSG_DIR\":\"MAIL/\",\";TARVEX_DIR\":\"\",\"index_records\":3,"
            "\"newest_message\":12},"
            "\"report_file\":{\"file\":\"HOLD.OUT\",\"exists\":true},"
            "\"configuration_files\":["
            "{\"file\":\"hold.001\",\"read\":true,\"LAST_MSG\":11,"
            "\"examines\":{\"messages\":2,\"first\":12,\"last\":11},\"new_LAST_MSG\":12,"
            "\"LEFT_ADDR\":{\"address\":\"ALL\",\"exact\":true},\"RIGHT_ADDR\":{\"address\":\"\",\"exact\":true},"
            "\"search_blocks\":[{\"LOOK_ONE\":[\"*\"],\"LOOK_TWO\":[],\"ACCEPT_CALL\":[]},"
            "{\"LOOK_ONE\":[\"A\",\"B\",\"C\",\"D\",\"E\",\"F\"],\"LOOK_TWO\":[],\"ACCEPT_CALL\":[\"K1ABC\"]}]},"
            "{\"file\":\"hold.002\",\"read\":false}],"
            "\"bad_word_list\":{\"file\":\"BADWORD.LST\",\"read\":true,\"missing\":false,\"words\":[\"cash\",\"\"],"
            "\"never_read\":[\"late\"],\"used_by\":[\"hold.001\"]},"
            "\"errors\":[{\"file\":\"hold.002\",\"text\":\"not read: a run reports this\"}],"
            "\"notes\":[{\"file\":\"hold.001\",\"text\":\"a note\"}],"
            "\"warnings\":[{\"where\":\"hold.001 line 4\",\"line\":\"look_one = \\\"A\\\"\\t\",\"text\":\"a warning\"},"
            "{\"where\":\"command tail\",\"line\":null,\"text\":\"another\"}]}\n");
}

TEST(CheckFactsTest, SmallerRulesOfTheText) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture: each case may use only
    // the facts it is handed.
    void (*lay)(CheckFacts&);
    // A fragment of the full text. The line feeds at its ends matter, because they prove that a
    // line starts or stops there and that nothing stands between neighbouring lines.
    std::string shown;
  };
  const Case cases[] = {
      {"a long quote is cut to one screen line",
       [](CheckFacts& f) {
         // The indent, the place and the colon with its blank take 2 + 15 + 2 = 19 characters. The
         // cut quote takes 57 + 3 dots = 60, which makes 79.
         f.warnings = {{"hold.001 line 9", std::string(100, 'x'), "w"}};
       },
       "\n  hold.001 line 9: " + std::string(57, 'x') + "...\n    w\n"},  // 79 characters
      {"warnings alone", [](CheckFacts& f) { f.configs.pop_back(); },
       "\nA run would read every file without error, but see the 2 warnings above.\n"},
      {"no configuration file",
       [](CheckFacts& f) {
         f.configs.clear();
         f.warnings.clear();
       },
       "\nThe command tail chooses no configuration file: a run goes straight to its end.\n\nBad-word list"},
      {"a missing word list",
       [](CheckFacts& f) {
         // The words and the unread entry of SomeFacts() are left in place, so this also shows
         // that a missing list hides them.
         f.words.missing = true;
         f.warnings.clear();
       },
       "\nBad-word list BADWORD.LST\n"
       "  used by hold.001: its words hold messages under every configuration file that has a search block\n"
       "  missing: a run creates it empty, and no message is held for its text\n\n"
       "No warnings.\n"},
      {"a word list without entries",
       [](CheckFacts& f) {
         f.words.words.clear();
         // Emptied together with the words: entries go unread only past the fiftieth, so a list
         // with none read can have none left over.
         f.words.never_read.clear();
       },
       "  no entry: no message is held for its text\n\nWarnings\n"},
      {"a word list used by several files",
       [](CheckFacts& f) {
         // The last name is joined with "and", the others with commas. hold.003 is not among the
         // configurations, so the names come from this list as it stands.
         f.words.used_by = {"hold.001", "hold.002", "hold.003"};
       },
       "\nBad-word list BADWORD.LST\n  used by hold.001, hold.002 and hold.003: its words hold messages under every "
       "configuration file that has a search block\n  1  \"cash\"\n"},
      {"a word list used by no file", [](CheckFacts& f) { f.words.used_by.clear(); },
       "\nBad-word list BADWORD.LST\n  used by no configuration file of the tail: only one that has a search block "
       "searches texts\n  1  \"cash\"\n"},
      {"a word list that no run reads",
       [](CheckFacts& f) {
         // Replaces the whole struct: the second value is `reached`, and the words and users fall
         // back to empty.
         f.words = {"BADWORD.LST", false};
         f.configs.clear();
       },
       "\nBad-word list BADWORD.LST\n  not read by a run: no configuration file of the tail is read\n\nWarnings\n"},
      {"no message examined",
       [](CheckFacts& f) {
         // With a count of 0 the first and last numbers are not shown, but the new LAST_MSG line
         // still is.
         f.configs[0].examined = Examined{0, 0, 0, 12};
       },
       "  LAST_MSG     11\n  a run examines no message\n  new LAST_MSG 12\n"},
      {"one message examined",
       [](CheckFacts& f) {
         // One message takes the singular and a single number, not "12 down to 12".
         f.configs[0].examined = Examined{1, 12, 12, 12};
       },
       "  a run examines 1 message, 12\n"},
      {"a file without search blocks", [](CheckFacts& f) { f.configs[0].criteria->blocks.clear(); },
       "  RIGHT_ADDR   \"\"            exact mark, but an empty address accepts every at-BBS\n"
       "  no search block: nothing is held\n\nConfiguration file hold.002\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so what one case clears can't reach the next.
    CheckFacts facts = SomeFacts();
    c.lay(facts);
    const std::string out = CheckText(facts, false);
    // Prints the whole text on a failure, as a fragment that was not found says nothing about what
    // was rendered instead. The loop then goes on to the remaining cases.
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tarvex
