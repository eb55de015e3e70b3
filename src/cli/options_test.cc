// The command line: which words are options, what each takes, and that a
// line the program does not take is refused before any file is touched.
#include "cli/options.h"

#include <gtest/gtest.h>

#include "cli/program.h"
#include "testing/faulty_file_system.h"
#include "testing/test_platform.h"
#include "testing/tree_snapshot.h"

namespace tarvex {
namespace {

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(OptionsTest, OptionsStandAnywhereAndTheOtherWordsFormTheTail) {
  const ParsedCommandLine p = ParseCommandLine(Words("/1/ --dry-run x/2/ -C bbs --threads 4"));
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.mode, Mode::kDryRun);
  EXPECT_EQ(p.options.tail_words, (std::vector<std::string>{"/1/", "x/2/"}));
  EXPECT_EQ(p.options.directory, "bbs");
  EXPECT_EQ(p.options.threads, 4);
}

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
  EXPECT_NE(ParseCommandLine(Words("--explain 1234 -q")).error.find("-q goes only with --check"), std::string::npos);
  EXPECT_EQ(ParseCommandLine(Words("--explain 1234")).options.explain_number, "1234");
}

TEST(OptionsTest, ARefusalStaysOnOneLineWhateverTheWordHolds) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-x\ny"}, {"--threads", "1\n2"}, {"--explain", "\r"}}) {
    const std::string error = ParseCommandLine(args).error;
    EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
    EXPECT_EQ(error.find('\r'), std::string::npos) << error;
  }
}

class CommandLineRunTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    WriteStandardParms();
    WriteFile("tarvex/hold.001", "last_msg = 0\r\nleft_addr =\r\nright_addr =\r\nend_search\r\n");
    WriteIndex({{1}, {10, 0, "ALL", "WW", "K1ABC", "Hello"}});
  }

  int RunCounted(const std::string& line) {
    console_.out.clear();
    console_.err.clear();
    Platform platform{faulty_, clock_, console_};
    return RunProgram(Words(line), platform);
  }

  FaultyFileSystem faulty_{fs_};
};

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
      {"--json", "--json goes only with --check, --dry-run, --explain or --test"},
      {"--check --threads 2", "--threads goes only with a run, --dry-run, --explain or --test"},
      {"--title SALE", "--title goes only with --test"},
      {"--test /1/", "--test needs --title T"},
      {"-C", "-C needs a directory DIR"},
      {"--explain", "--explain needs a message number N"},
      {"--explain 12x", "--explain needs a message number N, not \"12x\""},
      {"--threads 0", "--threads needs a number of threads N from 1 to 16, not \"0\""},
      {"--threads many", "not \"many\""},
      {"-C nowhere/", "nowhere/: cannot change to this directory (-C): No such file or directory"},
  };
  const auto before = TreeSnapshot(dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RunCounted(c.line), 2);
    EXPECT_EQ(console_.out, "");
    EXPECT_EQ(console_.err.rfind("tarvex: ", 0), 0u) << console_.err;
    EXPECT_NE(console_.err.find(c.named), std::string::npos) << console_.err;
    EXPECT_EQ(console_.err.find('\n'), console_.err.size() - 1) << "one line: " << console_.err;
    EXPECT_EQ(faulty_.calls(), 0);
  }
  EXPECT_EQ(TreeSnapshot(dir()), before);
}

TEST_F(CommandLineRunTest, HelpAndVersionPrintAndTouchNothingWhateverElseIsOnTheLine) {
  struct Case {
    std::string line;
    std::string begins;
  };
  const Case cases[] = {
      {"--help", "Usage: tarvex"},
      {"-h /1/2/", "Usage: tarvex"},
      {"/1/2/ --chek --help", "Usage: tarvex"},
      {"--check -C nowhere -h", "Usage: tarvex"},
      {"--version", "tarvex V2.12B\n"},
      {"/1/ --version --dry-run", "tarvex V2.12B\n"},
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

TEST_F(CommandLineRunTest, AnOptionAfterTheTailIsStillAnOption) {
  const auto before = TreeSnapshot(dir());
  EXPECT_NE(RunCounted("/1/ --check"), 2);
  EXPECT_EQ(console_.out.find("SRV>:Tarvex"), std::string::npos) << console_.out;
  EXPECT_NE(console_.out.find("Configuration file TARVEX/hold.001"), std::string::npos) << console_.out;
  EXPECT_EQ(TreeSnapshot(dir()), before);
}

TEST_F(CommandLineRunTest, DirectoryOptionRunsAsIfStartedThere) {
  MakeDir("elsewhere");
  RunFixture::Run("/1/");
  const std::string plain = console_.out;
  // The same run from elsewhere with -C .. and with --directory, as a later
  // run on the same files (nothing new is held).
  for (const std::string line : {"-C .. /1/", "/1/ --directory .."}) {
    SCOPED_TRACE(line);
    const std::string rewritten = ReadFile("tarvex/hold.001");
    std::filesystem::current_path(dir() + "/elsewhere");
    console_.out.clear();
    EXPECT_EQ(RunCounted(line), 0);
    EXPECT_EQ(console_.out, plain);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir()));
    EXPECT_EQ(ReadFile("tarvex/hold.001"), rewritten);
    EXPECT_TRUE(std::filesystem::is_empty(dir() + "/elsewhere"));
  }
}

}  // namespace
}  // namespace tarvex
