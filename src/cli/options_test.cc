// The command line: which words are options, what each takes, and that a
// line the program does not take is refused before any file is touched.
#include "cli/options.h"

#include <gtest/gtest.h>

#include "cli/program.h"
#include "testing/faulty_file_system.h"
#include "testing/json_value.h"
#include "testing/test_platform.h"
#include "testing/tree_snapshot.h"

namespace tarvex {
namespace {

// Splits at white space, so it cannot make an empty word or one that holds a space or a line
// break; tests that need such words pass the vector themselves.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// -C and --since each take the word after them, which leaves "/1/" and "x/2/" for the tail
// although options stand between them. The second line is needed because --threads goes with a run
// and --since does not.
TEST(OptionsTest, OptionsStandAnywhereAndTheOtherWordsFormTheTail) {
  const ParsedCommandLine p = ParseCommandLine(Words("/1/ --dry-run x/2/ -C bbs --since 4"));
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.mode, Mode::kDryRun);
  EXPECT_EQ(p.options.tail_words, (std::vector<std::string>{"/1/", "x/2/"}));
  EXPECT_EQ(p.options.directory, "bbs");
  EXPECT_EQ(p.options.settings.examined_since, 4);
  // 0 is the value when --threads is not given; the option itself refuses 0, so the two cannot be
  // confused.
  EXPECT_EQ(p.options.settings.search_threads, 0);
  const ParsedCommandLine run = ParseCommandLine(Words("/1/ --threads 4 x/2/"));
  ASSERT_EQ(run.error, "");
  EXPECT_EQ(run.options.mode, Mode::kRun);
  EXPECT_EQ(run.options.tail_words, (std::vector<std::string>{"/1/", "x/2/"}));
  EXPECT_EQ(run.options.settings.search_threads, 4);
  EXPECT_EQ(run.options.settings.examined_since, std::nullopt);
}

// Values come through unchanged, in case as well: "w1aw" stays small. The tail word between --test
// and --title does not disturb them.
TEST(OptionsTest, TheMessageOfATestIsTakenWordForWord) {
  const ParsedCommandLine p =
      ParseCommandLine(Words("--test /1/ --title -SALE- --from w1aw --to ALL --at WW --text t.msg --json"));
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.mode, Mode::kTest);
  EXPECT_EQ(p.options.title, "-SALE-");  // a value may begin with "-"
  EXPECT_EQ(p.options.from, "w1aw");
  EXPECT_EQ(p.options.to, "ALL");
  EXPECT_EQ(p.options.at, "WW");
  EXPECT_EQ(p.options.text_file, "t.msg");
  EXPECT_TRUE(p.options.json);
  // Searched for and not compared whole, because the refusal goes on with the hint about --help.
  EXPECT_NE(ParseCommandLine(Words("--explain 1234 -q")).error.find("-q goes only with --check"), std::string::npos);
  EXPECT_EQ(ParseCommandLine(Words("--explain 1234")).options.explain_number, "1234");
  const ParsedCommandLine since = ParseCommandLine(Words("--since 1200 --explain 1234"));
  ASSERT_EQ(since.error, "");
  EXPECT_EQ(since.options.explain_number, "1234");
  EXPECT_EQ(since.options.settings.examined_since, 1200);
}

// Refusals quote words from the command line, and a raw line break in one would split the message
// on standard error. The cases reach both places that quote: an unknown option, and a value that
// is not taken.
TEST(OptionsTest, ARefusalStaysOnOneLineWhateverTheWordHolds) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-x\ny"}, {"--threads", "1\n2"}, {"--explain", "\r"}}) {
    const std::string error = ParseCommandLine(args).error;
    EXPECT_NE(error, "");
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.find('\r'), std::string::npos) << error;
  }
}

// Each value here would mean something else if it stood alone: help, the version, an unknown
// option, a tail word. A parser that looked at the value first would change the mode, refuse the
// line or fill the tail, and the checks below look for each of these.
TEST(OptionsTest, TheWordAfterAnOptionThatTakesAValueIsThatValue) {
  struct Case {
    std::vector<std::string> args;
    // A pointer to the member that should hold the value, so one loop can check both title and
    // directory.
    std::string Options::*field;
    std::string value;
  };
  const Case cases[] = {
      {{"--test", "--title", "-h"}, &Options::title, "-h"},
      {{"--test", "--title", "--version"}, &Options::title, "--version"},
      {{"--test", "--title", "--chek"}, &Options::title, "--chek"},
      {{"--test", "--title", "/1/"}, &Options::title, "/1/"},
      {{"-C", "--help", "--check"}, &Options::directory, "--help"},
  };
  for (const Case& c : cases) {
    // Reads the second and third word, so each case must have at least three.
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const ParsedCommandLine p = ParseCommandLine(c.args);
    ASSERT_EQ(p.error, "");
    EXPECT_NE(p.options.mode, Mode::kHelp);
    EXPECT_NE(p.options.mode, Mode::kVersion);
    EXPECT_EQ(p.options.*c.field, c.value);
    EXPECT_TRUE(p.options.tail_words.empty());
  }
  // Apart from the table because `from` is an optional string, to which the `field` pointer above
  // cannot point. The flag -q must stay unset when it is taken as the value.
  const ParsedCommandLine from = ParseCommandLine({"--test", "--title", "t", "--from", "-q"});
  ASSERT_EQ(from.error, "");
  EXPECT_EQ(from.options.from, "-q");
  EXPECT_FALSE(from.options.quiet);
}

// The pair of -C and --directory shows that the option counts and not its spelling, with both
// names told. The line with --help shows that a repeated value is refused even beside a request
// for the usage.
TEST(OptionsTest, AnOptionOfOneValueGivenTwiceIsRefusedAndAFlagGivenTwiceIsNot) {
  struct Case {
    std::string line;
    std::string error;  // empty: taken
  };
  const Case cases[] = {
      {"--test --title a --title a", "--title is given twice; it takes one value"},
      {"--test --title a --from K1 --from K2", "--from is given twice; it takes one value"},
      {"-C a --directory b", "-C and --directory are one option, given twice; it takes one value"},
      {"--explain 1 --explain 2", "--explain is given twice; it takes one value"},
      {"--threads 2 --threads 2", "--threads is given twice; it takes one value"},
      {"--help --title a --title b", "--title is given twice"},
      {"--check --json --json -q -q", ""},
      {"--check --check", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string error = ParseCommandLine(Words(c.line)).error;
    // Needs its own comparison: every text begins with the empty string, so the test of the
    // beginning below would let any refusal pass.
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      // rfind from position 0 can match only at the start, so this asks whether the refusal begins
      // with the expected text.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
}

// Runs the whole program and not just the parser, on a small BBS of one configuration file and an
// index. The file system handed to the program is wrapped, so that a test can tell from its count
// of calls whether the program used it at all.
class CommandLineRunTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    WriteStandardParms();
    WriteFile("tarvex/hold.001", "last_msg = 0\r\nleft_addr =\r\nright_addr =\r\nend_search\r\n");
    WriteIndex({{1}, {10, 0, "ALL", "WW", "K1ABC", "Hello"}});
  }

  // Empties both outputs first, so that each case of a loop sees only its own. The count of calls
  // in faulty_ is not reset here; the tests that read it expect 0 throughout.
  int RunCounted(const std::string& line) {
    console_.out.clear();
    console_.err.clear();
    Platform platform{faulty_, clock_, console_};
    return RunProgram(Words(line), platform);
  }

  // Wraps the fixture's fs_, and is what RunCounted passes to the program in its place.
  FaultyFileSystem faulty_{fs_};
};

// Most of these lines fail in the parser. "-C nowhere/" does not: it parses well and is refused
// when the directory is to be entered, yet it must look the same from outside, with status 2, one
// line on standard error and no call counted.
TEST_F(CommandLineRunTest, ALineTheProgramDoesNotTakeIsRefusedBeforeAnyFileIsTouched) {
  struct Case {
    std::string line;
    std::string named;  // in the one line on standard error
  };
  const Case cases[] = {
      {"--chek /1/2/", "unknown option \"--chek\""},
      {"/1/2/ -c", "unknown option \"-c\""},
      {"--dry-run=1", "unknown option \"--dry-run=1\""},
      {"-?", "unknown option \"-?\""},
      {"- /1/", "unknown option \"-\""},
      {"--check --dry-run", "--check and --dry-run do not go together"},
      {"-q /1/", "-q goes only with --check"},
      // The other modes work on an overlay in memory that no other thread
      // can read: --threads would change nothing there.
      {"--check --threads 2", "--threads goes only with a run"},
      {"--dry-run --threads 2 /1/", "--threads goes only with a run"},
      {"--threads 1 --explain 10 /1/", "--threads goes only with a run"},
      {"--test --title Hello --threads 16", "--threads goes only with a run"},
      {"--title SALE", "--title goes only with --test"},
      {"--test /1/", "--test needs --title T"},
      {"-C", "-C needs a directory DIR"},
      {"--explain", "--explain needs a message number N"},
      {"--explain 12x", "--explain needs a message number N, not \"12x\""},
      {"--threads 0", "--threads needs a number of threads N from 1 to 16, not \"0\""},
      {"--threads many", "not \"many\""},
      {"-C nowhere/", "nowhere/: cannot change to this directory (-C): No such file or directory"},
      {"--since 100 /1/", "--since goes only with --dry-run or --explain"},
      {"--test --title t --since 100", "--since goes only with --dry-run or --explain"},
      {"--explain 5 --since 65536", "--since needs a message number N, not \"65536\""},
      {"--dry-run --since x", "--since needs a message number N, not \"x\""},
      {"--dry-run --since 65536", "--since needs a message number N, not \"65536\""},
      // Refused beside --help and --version too.
      {"--help --chek", "unknown option \"--chek\""},
      {"/1/2/ --chek --help", "unknown option \"--chek\""},
      {"--version -x", "unknown option \"-x\""},
      {"-h --threads", "--threads needs a number of threads"},
      {"--version --explain 12x", "--explain needs a message number N, not \"12x\""},
  };
  // Compared once after all cases. It would also show a change to the files made without going
  // through faulty_.
  const auto before = TreeSnapshot(dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RunCounted(c.line), 2);
    EXPECT_EQ(console_.out, "");
    EXPECT_EQ(console_.err.rfind("tarvex: ", 0), 0u) << console_.err;
    EXPECT_NE(console_.err.find(c.named), std::string::npos) << console_.err;
    // The first line end must be the last character, which makes it exactly one line. An empty
    // stream would pass here, as both sides would be npos, but the check of the beginning above
    // has already failed it.
    EXPECT_EQ(console_.err.find('\n'), console_.err.size() - 1) << "one line: " << console_.err;
    EXPECT_EQ(faulty_.calls(), 0);
  }
  EXPECT_EQ(TreeSnapshot(dir()), before);
}

// Status 0 and an empty standard error show that what would be refused without these words is
// passed over: two modes at once, -q without --check, and a directory that does not exist. Unknown
// options are not among the cases, since they are refused even here.
TEST_F(CommandLineRunTest, HelpAndVersionPrintAndTouchNothingWhateverElseIsOnTheLine) {
  struct Case {
    std::string line;
    std::string begins;
  };
  const Case cases[] = {
      {"--help", "Usage: tarvex"},
      {"-h /1/2/", "Usage: tarvex"},
      {"--check -C nowhere -h", "Usage: tarvex"},  // -C is not entered
      {"--check --dry-run --help", "Usage: tarvex"},  // options that do not go together
      {"--help -q", "Usage: tarvex"},
      {"--version", "tarvex V2.12B\n"},
      {"/1/ --version --dry-run", "tarvex V2.12B\n"},
      {"--version --help", "tarvex V2.12B\n"},  // the first of them
  };
  const auto before = TreeSnapshot(dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RunCounted(c.line), 0);
    EXPECT_EQ(console_.out.rfind(c.begins, 0), 0u) << console_.out;
    EXPECT_EQ(console_.err, "");
    EXPECT_EQ(faulty_.calls(), 0);
  }
  EXPECT_EQ(TreeSnapshot(dir()), before);
}

// The mode in the document is the one read when the refusal was made. "--json --explain 12x" gives
// null because the bad number stops --explain from setting its mode, while "--test --json --title"
// gives "test" because --test was taken before --title lacked its value. In "--chek --json" the
// flag comes after the bad word and still counts.
TEST_F(CommandLineRunTest, WithJsonARefusalIsAJsonDocumentOnStandardOutput) {
  struct Case {
    std::string line;
    std::string mode;  // "" for null
    std::string error;
  };
  const Case cases[] = {
      {"--chek --json", "", "unknown option \"--chek\" (tarvex --help lists the options)"},
      {"--json", "", "--json goes only with --check, --dry-run, --explain or --test (tarvex --help lists the options)"},
      {"--json --explain 12x", "", "--explain needs a message number N, not \"12x\" (tarvex --help lists the options)"},
      {"--explain 12 --json -q", "explain", "-q goes only with --check (tarvex --help lists the options)"},
      {"--test --json --title", "test", "--title needs a title T (tarvex --help lists the options)"},
      {"--dry-run --json --threads 4", "dry-run", "--threads goes only with a run (tarvex --help lists the options)"},
      {"--dry-run --json -C nowhere/", "dry-run",
       "nowhere/: cannot change to this directory (-C): No such file or directory"},
  };
  const auto before = TreeSnapshot(dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RunCounted(c.line), 2);
    EXPECT_EQ(console_.err, "");
    std::string error;
    // An assertion that ends the test, because the lines below read through `doc`.
    const std::optional<JsonValue> doc = ParseJson(console_.out, &error);
    ASSERT_TRUE(doc) << error << console_.out;
    // Asks for null itself when no mode is expected; the text alone would not tell null from an
    // empty string.
    EXPECT_EQ((*doc)["mode"].IsNull(), c.mode.empty());
    EXPECT_EQ((*doc)["mode"].text, c.mode);
    EXPECT_EQ((*doc)["status"].number, 2);
    EXPECT_EQ((*doc)["error"].text, c.error);
  }
  EXPECT_EQ(TreeSnapshot(dir()), before);
}

TEST_F(CommandLineRunTest, AnOptionAfterTheTailIsStillAnOption) {
  const auto before = TreeSnapshot(dir());
  // Only the status of a refused line or a failed check is ruled out, so that warnings about the
  // small configuration do not matter here.
  EXPECT_NE(RunCounted("/1/ --check"), 2);
  // With the next line this tells a check from a run: one text must be missing and the check's
  // account of the file present.
  EXPECT_EQ(console_.out.find("SRV>:Tarvex"), std::string::npos) << console_.out;
  EXPECT_NE(console_.out.find("Configuration file TARVEX/hold.001"), std::string::npos) << console_.out;
  EXPECT_EQ(TreeSnapshot(dir()), before);
}

// A first run in the usual directory gives the output to compare with. It also brings hold.001 to
// the state that the later runs must leave as it is.
TEST_F(CommandLineRunTest, DirectoryOptionRunsAsIfStartedThere) {
  MakeDir("elsewhere");
  RunFixture::Run("/1/");
  const std::string plain = console_.out;
  // The same run from elsewhere with -C .. and with --directory, as a later
  // run on the same files (nothing new is held).
  for (const std::string line : {"-C .. /1/", "/1/ --directory .."}) {
    SCOPED_TRACE(line);
    // Read anew for each spelling, before the run, so each is compared with the file as it found
    // it.
    const std::string rewritten = ReadFile("tarvex/hold.001");
    // Needed in each round, because the run before has left the process in the BBS directory; ".."
    // leads there only from inside "elsewhere".
    std::filesystem::current_path(dir() + "/elsewhere");
    console_.out.clear();
    EXPECT_EQ(RunCounted(line), 0);
    EXPECT_EQ(console_.out, plain);
    // The program changes the directory of the process itself and does not go back.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir()));
    EXPECT_EQ(ReadFile("tarvex/hold.001"), rewritten);
    // A file written to the current directory before the change would have landed here.
    EXPECT_TRUE(std::filesystem::is_empty(dir() + "/elsewhere"));
  }
}

}  // namespace
}  // namespace tarvex
