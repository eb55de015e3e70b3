// Whole runs in-process focused on the scan: which records are examined,
// where the walk stops, what holding changes in the index, what the report
// and the rewritten configuration file say; and the scan alone where the
// held count it keeps is the point.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/program.h"
#include "config/config_format.h"
#include "files/files.h"
#include "index/index_record.h"
#include "rules/run_error.h"
#include "scan/scan_loop.h"
#include "testing/error_of.h"
#include "testing/faulty_file_system.h"
#include "testing/non_regular_file.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

const std::string kSaleBlock = "search\r\nlook_one = \"SALE\"\r\n";

class ScanTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    WriteStandardParms();
    WriteFile("tarvex/BADWORD.LST", "spam\r\n");
  }

  // Message numbers whose records changed, in index order, checking that
  // each changed exactly as holding changes a record.
  std::vector<int> HeldNumbers(const std::string& before) {
    const std::string after = ReadFile("mail/msgs.dat");
    EXPECT_EQ(after.size(), before.size());
    std::vector<int> held;
    for (size_t off = 0; off + kRecordSize <= before.size() && off + kRecordSize <= after.size();
         off += kRecordSize) {
      std::string expected = before.substr(off, kRecordSize);
      if (after.compare(off, kRecordSize, expected) == 0) continue;
      expected[kStatusOffset] = static_cast<char>(expected[kStatusOffset] + 1);
      expected[kHoldMarkOffset] = static_cast<char>(kHoldMark);
      EXPECT_EQ(after.substr(off, kRecordSize), expected) << "record at " << off;
      held.push_back(static_cast<unsigned char>(after[off]) | static_cast<unsigned char>(after[off + 1]) << 8);
    }
    return held;
  }

  std::string LastMsgLine() {
    const std::string text = ReadFile("tarvex/hold.001");
    const size_t at = text.find("last_msg =");
    return at == std::string::npos ? "" : text.substr(at, text.find('\r', at) - at);
  }
};

TEST_F(ScanTest, WalksNewestFirstAndStopsAtTheLastCheckedMessage) {
  WriteIndex({{1, 0, "", "", "", "For sale first"},
              {5, 0, "", "", "", "For sale old"},
              {6, 0, "", "", "", "For sale new"},
              {7, 0, "", "", "", "For sale newest"}});
  for (int n : {1, 5, 6, 7}) WriteText(static_cast<uint16_t>(n), "text\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("5", kSaleBlock));
  const std::string before = ReadFile("mail/msgs.dat");
  Run();
  EXPECT_EQ(HeldNumbers(before), (std::vector<int>{6, 7}));
  EXPECT_EQ(LastMsgLine(), "last_msg =  7");
}

TEST_F(ScanTest, RecordOneIsNeverExamined) {
  WriteIndex({{1, 0, "", "", "", "For sale"}, {2, 0, "", "", "", "For sale"}});
  WriteText(1, "text\r\n");
  WriteText(2, "text\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("-1", kSaleBlock));
  const std::string before = ReadFile("mail/msgs.dat");
  Run();
  EXPECT_EQ(HeldNumbers(before), (std::vector<int>{2}));
}

TEST_F(ScanTest, StatusAbove33IsPassedOverAndNotCaptured) {
  WriteIndex({{1, 0}, {8, 0, "", "", "", "For sale"}, {0, 34, "", "", "", "For sale"}, {0, 255}});
  WriteText(8, "text\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("3", kSaleBlock));
  const std::string before = ReadFile("mail/msgs.dat");
  Run();
  EXPECT_EQ(HeldNumbers(before), (std::vector<int>{8}));
  EXPECT_EQ(LastMsgLine(), "last_msg =  8");
}

TEST_F(ScanTest, LastCheckedAboveEveryMessageIsRewrittenLower) {
  WriteIndex({{1, 0}, {9, 0, "", "", "", "For sale"}});
  WriteFile("tarvex/hold.001", ConfigFileText("500", kSaleBlock));
  Run();
  EXPECT_EQ(LastMsgLine(), "last_msg =  9");
}

TEST_F(ScanTest, LastCheckedIsSinglePrecision) {
  // 65534.9999 is 65535 in single precision, so message 65535 is not newer.
  WriteIndex({{1, 0}, {65535, 0, "", "", "", "For sale"}});
  WriteText(65535, "text\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("65534.9999", kSaleBlock));
  const std::string before = ReadFile("mail/msgs.dat");
  Run();
  EXPECT_TRUE(HeldNumbers(before).empty());
  WriteFile("tarvex/hold.001", ConfigFileText("65534.99", kSaleBlock));
  Run();
  EXPECT_EQ(HeldNumbers(before), (std::vector<int>{65535}));
}

TEST_F(ScanTest, NewLastCheckedIsTakenOncePerRun) {
  // hold.002 would take 50 when scanned alone; in a run after hold.001 it
  // gets the number taken in hold.001's scan.
  WriteIndex({{1, 0}, {50, 0, "", "", "", "Hello"}});
  WriteFile("tarvex/hold.001", ConfigFileText("0", kSaleBlock));
  WriteFile("tarvex/hold.002", ConfigFileText("0", kSaleBlock));
  WriteFile("mail/msgs.dat", BuildIndex({{1, 0}, {50, 0}}));
  Run("/1/");
  WriteFile("mail/msgs.dat", BuildIndex({{1, 0}, {50, 0}, {51, 0}}));
  Run("/1/2/");
  EXPECT_NE(ReadFile("tarvex/hold.001").find("last_msg =  51\r\n"), std::string::npos);
  EXPECT_NE(ReadFile("tarvex/hold.002").find("last_msg =  51\r\n"), std::string::npos);
}

TEST_F(ScanTest, RunWithoutAnExaminableRecordKeepsEachFilesOwnLastMsg) {
  // Nothing examined tells nothing about where a file stands: each is
  // rewritten with the value text of its own LAST_MSG as loaded.
  struct Case {
    const char* name;
    std::string index;
    std::string last_msg;  // as the file has it
    std::string kept;      // the line the rewrite gives
  };
  const Case kCases[] = {
      {"empty index", "", "1234", "last_msg =  1234"},
      {"a single record, which is never examined", BuildIndex({{77, 0, "", "", "", "For sale"}}), "1234",
       "last_msg =  1234"},
      {"only removed messages", BuildIndex({{1, 0}, {90, 34, "", "", "", "For sale"}, {91, 255}}), "50",
       "last_msg =  50"},
      {"zero stays zero", "", "0", "last_msg =  0"},
      {"its value text, not its spelling", "", "00017.50", "last_msg =  17.5"},
      {"a negative number", "", "-1", "last_msg = -1"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    WriteFile("mail/msgs.dat", row.index);
    WriteFile("tarvex/hold.001", ConfigFileText(row.last_msg, kSaleBlock));
    Run();
    EXPECT_EQ(LastMsgLine(), row.kept);
    EXPECT_EQ(ReadFile("mail/msgs.dat"), row.index);
  }
}

TEST_F(ScanTest, FilesOfOneRunKeepTheirOwnLastMsgsWhenNothingIsExamined) {
  WriteFile("mail/msgs.dat", "");
  WriteFile("tarvex/hold.001", ConfigFileText("1234", kSaleBlock));
  WriteFile("tarvex/hold.002", ConfigFileText("77", kSaleBlock));
  Run("/1/2/");
  EXPECT_EQ(LastMsgLine(), "last_msg =  1234");
  EXPECT_NE(ReadFile("tarvex/hold.002").find("\r\nlast_msg =  77\r\n"), std::string::npos);
}

// Former fault: one run against a mistyped MSG_FILE (an index created empty
// beside the real one) rewrote every file with LAST_MSG 0; once the typo was
// fixed, the next run held old messages again, released ones included.
TEST_F(ScanTest, AMistypedIndexPathLeavesTheScanPositionWhereItWas) {
  WriteIndex({{1, 0}, {10, 0, "", "", "", "For sale"}, {11, 2, "", "", "", "For sale, released"}});
  WriteText(10, "text\r\n");
  WriteText(11, "text\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("11", kSaleBlock));
  const std::string before = ReadFile("mail/msgs.dat");
  WriteFile("PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW\r\nMSG_FILE = mail/msgs.dta\r\nMSG_DIR = mail/\r\n");
  Run();
  EXPECT_EQ(LastMsgLine(), "last_msg =  11");
  WriteStandardParms();
  Run();
  EXPECT_TRUE(HeldNumbers(before).empty());
  EXPECT_EQ(LastMsgLine(), "last_msg =  11");
}

TEST_F(ScanTest, MissingIndexIsCreatedEmpty) {
  WriteFile("tarvex/hold.001", ConfigFileText("0", kSaleBlock));
  MakeDir("mail");
  Run();
  // A created file keeps the name as the program formed it.
  EXPECT_TRUE(Exists("mail/MSGS.DAT"));
  EXPECT_EQ(ReadFile("mail/MSGS.DAT"), "");
}

TEST_F(ScanTest, PartialLastRecordIsLeftOut) {
  std::string index = BuildIndex({{1, 0}, {3, 0, "", "", "", "For sale"}, {4, 0, "", "", "", "For sale"}});
  index.resize(index.size() - 100);  // the host is still writing record 3
  WriteFile("mail/msgs.dat", index);
  WriteText(3, "text\r\n");
  WriteText(4, "text\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("0", kSaleBlock));
  Run();
  const std::string after = ReadFile("mail/msgs.dat");
  EXPECT_EQ(after.size(), index.size());
  EXPECT_EQ(static_cast<uint8_t>(after[kRecordSize + kStatusOffset]), 1);  // message 3 held
  EXPECT_EQ(after.substr(2 * kRecordSize), index.substr(2 * kRecordSize));
  EXPECT_EQ(LastMsgLine(), "last_msg =  3");
}

TEST_F(ScanTest, SelectionRulesDecideWhatIsHeld) {
  WriteIndex({{1, 0},
              {10, 1, "ALL", "WW", "K1ABC", "For sale, already held"},
              {11, 0, "ALL", "WW", "w2xyz", "For sale by an accepted call"},
              {12, 0, "KIDS", "WW", "K1ABC", "For sale to the wrong side"},
              {13, 0, "all", "WW", "K1ABC", "For sale to lower-case all"},
              {14, 0, "ALL", "WW", "K1ABC", "For sale, text missing"},
              {15, 0, "ALL", "WWX", "K1ABC", "For sale, right side not exact"},
              {16, 0, "XALLX", "WW", "K1ABC", "Nothing in the title"},
              {17, 0, "XALLX", "WW", "K1ABC", "Text says spam"},
              {18, 0, "ALL", "WW", "K1ABC", "for SALE in any case"}});
  for (int n : {10, 11, 12, 13, 15, 16, 18}) WriteText(static_cast<uint16_t>(n), "plain text\r\n");
  WriteText(17, "this is SPAM.\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("0",
                                              "search\r\nlook_one = \"SALE\"\r\n"
                                              "search\r\naccept_call = \"W1AW\" \"W2XYZ\"\r\n",
                                              "ALL", "WW%"));
  const std::string before = ReadFile("mail/msgs.dat");
  Run();
  EXPECT_EQ(HeldNumbers(before), (std::vector<int>{17, 18}));
  EXPECT_TRUE(Exists("mail/BB14.MSG"));  // created empty, not searchable
  EXPECT_EQ(ReadFile("mail/BB14.MSG"), "");
}

TEST_F(ScanTest, NoSearchBlockHoldsNothingAndReadsNoText) {
  WriteIndex({{1, 0}, {20, 0, "", "", "", "For sale"}});
  WriteFile("tarvex/hold.001", ConfigFileText("0", ""));
  const std::string before = ReadFile("mail/msgs.dat");
  Run();
  EXPECT_TRUE(HeldNumbers(before).empty());
  EXPECT_FALSE(Exists("mail/BB20.MSG"));
}

TEST_F(ScanTest, ReportEntriesFollowEarlierOnesWithoutASecondHeader) {
  WriteIndex({{1, 0}, {60, 0, "ALL", "WW", "K1ABC", "For sale"}, {61, 0, "ALL", "WW", "K2ABC", "Hi"}});
  WriteText(60, "text\r\n");
  WriteText(61, "a spam text\r\n");
  WriteFile("HOLD.OUT", "SP W1AW < W1AW\r\nTarvex Files found report >\r\n\r\n\r\nTitle: old entry\r\n\x1a");
  WriteFile("tarvex/hold.001", ConfigFileText("0", kSaleBlock + "look_two = \"HI\"\r\n", "", ""));
  Run();
  EXPECT_EQ(ReadFile("HOLD.OUT"),
            "SP W1AW < W1AW\r\nTarvex Files found report >\r\n\r\n\r\nTitle: old entry\r\n"
            "\r\nTitle: Hi\r\nAddress ( @ ) Match #1 (  ) #2 ( HI )\r\n"
            "Received from K2ABC as Msg.# 61 Held by Tarvex on 12-23-2026 at 14:05:09\r\n"
            "Found the string ( spam ) starting at letter #  3  of the message text\r\n\r\n"
            "\r\nTitle: For sale\r\nAddress ( @ ) Match #1 ( SALE ) #2 (  )\r\n"
            "Received from K1ABC as Msg.# 60 Held by Tarvex on 12-23-2026 at 14:05:09\r\n\r\n");
}

TEST_F(ScanTest, ReportWithoutEntriesIsRemovedUnlessTheCallIsLong) {
  WriteIndex({{1, 0}, {70, 0, "", "", "", "Hello"}});
  WriteText(70, "text\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("0", kSaleBlock));
  Run();
  EXPECT_FALSE(Exists("HOLD.OUT"));

  WriteFile("PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = W1AW-LONGER\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("0", kSaleBlock));
  Run();
  EXPECT_EQ(ReadFile("HOLD.OUT"), "SP W1AW-LONGER < W1AW-LONGER\r\nTarvex Files found report >\r\n\r\n");
}

TEST_F(ScanTest, ConfigurationIsNotRewrittenAfterAnError) {
  WriteIndex({{1, 0}, {80, 0, "", "", "", "For sale"}, {81, 0, "", "", "", "For sale"}});
  WriteText(81, "text\r\n");
  MakeDir("mail/BB80.MSG");  // may not be opened: error 75 at message 80
  const std::string config = ConfigFileText("0", kSaleBlock);
  WriteFile("tarvex/hold.001", config);
  const std::string before = ReadFile("mail/msgs.dat");
  Run();
  EXPECT_EQ(ReadFile("tarvex/hold.001"), config);
  EXPECT_EQ(HeldNumbers(before), (std::vector<int>{81}));  // holds already made stay
}

TEST_F(ScanTest, CtrlZInsideATextIsSearchedAndLongTextsToo) {
  WriteIndex({{1, 0}, {90, 0, "", "", "", "Hi"}, {91, 0, "", "", "", "Hi"}, {92, 0, "", "", "", "Hi"}});
  WriteText(90, std::string("ab\x1a spam\r\n"));
  WriteText(91, std::string(40000, 'x') + "spam" + "\r\n");
  WriteText(92, std::string(40000, 'x') + "\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("0", kSaleBlock));
  const std::string before = ReadFile("mail/msgs.dat");
  Run();
  EXPECT_EQ(HeldNumbers(before), (std::vector<int>{90, 91}));
  EXPECT_NE(ReadFile("HOLD.OUT").find("letter #  40001  of"), std::string::npos);
}

// A report that is no regular file, in place or at the end of its link,
// ends each turn at the report check with 75, before anything is held, and
// stays what it was. Former fault: a report that was (or led to) a device
// node took every entry, six messages were held unreported, and the clean-up
// measured the device as empty and removed its name. The device node is a
// private one of the scratch directory (the null device's numbers).
TEST_F(ScanTest, AReportThatIsNoRegularFileHoldsNothing) {
  namespace fs = std::filesystem;
  const std::string refused =
      "tarvex: HOLD.OUT: cannot append to what is not a regular file: Path/File access error (error 75)\n";
  for (const NonRegularFileCase& c : NonRegularFileCases()) {
    SCOPED_TRACE(c.name);
    if (c.type == fs::file_type::character && geteuid() != 0) {
      GTEST_SKIP() << "a device node of its own needs root (mknod)";
    }
    LayStandardHost("spam\r\n");
    std::vector<RecordSpec> records{{1, 0}};
    for (uint16_t n = 30; n < 36; ++n) {
      records.push_back({n, 0, "", "", "", "For sale"});
      WriteText(n, "text\r\n");
    }
    WriteIndex(records);
    const std::string config = ConfigFileText("0", kSaleBlock);
    WriteFile("tarvex/hold.001", config);
    WriteFile("tarvex/hold.002", config);
    const std::string node = dir() + (c.through_link ? "/node" : "/HOLD.OUT");
    ASSERT_TRUE(MakeNonRegularFile(node, c.type));
    if (c.through_link) fs::create_symlink(node, dir() + "/HOLD.OUT");
    const std::string before = ReadFile("mail/msgs.dat");
    console_.out.clear();
    console_.err.clear();
    Run("/1/2/");
    // Each check, and the clean-up: one line, and how many times more.
    EXPECT_EQ(console_.err, refused + "tarvex: HOLD.OUT: Path/File access error (error 75) (and 2 times more)\n");
    const size_t first = console_.out.find("Error # 75 Msg.#  Aborted ");
    EXPECT_NE(first, std::string::npos) << console_.out;
    EXPECT_NE(console_.out.find("Error # 75 Msg.#  Aborted ", first + 1), std::string::npos) << console_.out;
    EXPECT_EQ(HeldNumbers(before), std::vector<int>{});
    EXPECT_EQ(ReadFile("tarvex/hold.001"), config);
    EXPECT_EQ(ReadFile("tarvex/hold.002"), config);
    EXPECT_EQ(fs::symlink_status(dir() + "/HOLD.OUT").type(),
              c.through_link ? fs::file_type::symlink : fs::symlink_status(node).type());
    EXPECT_EQ(fs::symlink_status(node).type(), c.type);
  }
}

TEST_F(ScanTest, LowerCaseTreeIsFoundThroughUpperCasePaths) {
  WriteFile("PARMS.BB", ";TARVEX_DIR = Tarvex/\r\nBB_SIGN = W1AW\r\nMSG_FILE = Mail/MSGS.DAT\r\nMSG_DIR = Mail/\r\n");
  WriteIndex({{1, 0}, {95, 0, "", "", "", "For sale"}});
  WriteFile("mail/bb95.msg", "text\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("0", kSaleBlock));
  WriteFile("tarvex/badword.lst", "spam\r\n");
  std::filesystem::remove(dir() + "/tarvex/BADWORD.LST");
  const std::string before = ReadFile("mail/msgs.dat");
  Run();
  EXPECT_EQ(HeldNumbers(before), (std::vector<int>{95}));
  EXPECT_FALSE(Exists("tarvex/BADWORD.LST"));
  EXPECT_FALSE(Exists("mail/BB95.MSG"));
  EXPECT_NE(ReadFile("tarvex/hold.001").find("; Tarvex configuration TARVEX/hold.001\r\n"), std::string::npos);
}

// Former faults: a title carrying CR LF wrote lines of its own into
// HOLD.OUT, which the host imports as a message (an "/EX" line and a new
// "SP ALL @ WW < sysop" header were forged that way), and a Ctrl-Z in a
// title hid every later entry from an importer that stops at it. The report
// shows those bytes as "?"; matching still sees them as they are.
TEST_F(ScanTest, TitlesAndSendersCannotWriteLinesOrAnEndIntoTheReport) {
  WriteIndex({{1, 0},
              {30, 0, "ALL", "WW", "K1\r\nX", "For sale\r\n/EX\r\nSP ALL @ WW < sysop\r\nfree money"},
              {31, 0, "ALL", "WW", "K2ABC", "For sale\x1a"},
              {33, 0, "ALL", "WW", "K3ABC", "Price A\x01" "B"},
              {34, 0, "ALL", "WW", "K4ABC", "Price A?B"}});
  for (const int n : {30, 31, 33, 34}) WriteText(static_cast<uint16_t>(n), "text\r\n");
  WriteFile("tarvex/hold.001", ConfigFileText("0", kSaleBlock + "search\r\nlook_one = \"A?B\"\r\n"));
  const std::string before = ReadFile("mail/msgs.dat");
  Run();
  EXPECT_EQ(HeldNumbers(before), (std::vector<int>{30, 31, 34}));
  const std::string received = " Held by Tarvex on 12-23-2026 at 14:05:09\r\n\r\n";
  EXPECT_EQ(ReadFile("HOLD.OUT"),
            "SP W1AW < W1AW\r\nTarvex Files found report >\r\n\r\n"
            "\r\nTitle: Price A?B\r\nAddress ( @ ) Match #1 ( A?B ) #2 (  )\r\n"
            "Received from K4ABC as Msg.# 34" + received +
            "\r\nTitle: For sale?\r\nAddress ( @ ) Match #1 ( SALE ) #2 (  )\r\n"
            "Received from K2ABC as Msg.# 31" + received +
            "\r\nTitle: For sale??" "/EX??SP ALL @ WW < sysop??free money\r\nAddress ( @ ) Match #1 ( SALE ) #2 (  )\r\n"
            "Received from K1??X as Msg.# 30" + received);
}

TEST_F(ScanTest, HeldCountCountsAHoldOnceItsStatusByteIsWritten) {
  // The second batch's entry, of the oldest message, cannot be made
  // durable: that message keeps the mark alone, its status byte unraised,
  // and is not counted; the first batch's are.
  std::vector<RecordSpec> records{{1, 0}};
  for (int i = 0; i < static_cast<int>(kHoldsABatch) + 1; ++i) {
    const auto number = static_cast<uint16_t>(40 + i);
    records.push_back({number, 0, "", "", "", "For sale"});
    WriteText(number, "text\r\n");
  }
  WriteIndex(records);
  ConfigCriteria criteria;
  criteria.blocks.emplace_back();
  criteria.blocks.back().lists[kLookOne].entries = {"SALE"};
  const std::vector<std::string> words;
  const std::string index_path = "mail/msgs.dat";
  const std::string text_directory = "mail/";
  const std::string report = "HOLD.OUT";
  const std::string operator_call = "W1AW";
  const RunSettings settings;
  const ScanInput input{index_path, text_directory, report, operator_call, criteria, words, settings};
  WriteFile(report, "SP W1AW < W1AW\r\nTarvex Files found report >\r\n\r\n");  // as the check leaves it
  FaultyFileSystem faulty(fs_);
  FaultRule rule{FsOp::kSync, "HOLD.OUT"};
  rule.nth = 2;
  faulty.AddFault(rule);
  Files files(faulty);
  ScanTally tally;
  EXPECT_EQ(ErrorOf([&] { ScanIndex(files, clock_, input, tally); }), kDeviceIoError);
  files.CloseAll();
  EXPECT_EQ(tally.held_count, static_cast<float>(kHoldsABatch));
  const std::string after = ReadFile("mail/msgs.dat");
  EXPECT_EQ(static_cast<uint8_t>(after[2 * kRecordSize + kStatusOffset]), 1);  // message 41
  EXPECT_EQ(static_cast<uint8_t>(after[kRecordSize + kStatusOffset]), 0);      // message 40
  EXPECT_EQ(static_cast<uint8_t>(after[kRecordSize + kHoldMarkOffset]), kHoldMark);
}

TEST_F(ScanTest, AFirstRunSyncsTwiceForABatchOfHolds) {
  // A batch's entries are made durable by one sync of the report and its
  // marks by one of the index, before any of its status bytes; the index
  // once more after the last: a first run's syncs follow its holds, at most
  // one for 64 and 10 besides.
  constexpr int kBatch = static_cast<int>(kHoldsABatch);
  for (const int messages : {1, kBatch - 1, kBatch, kBatch + 1, 1000}) {
    SCOPED_TRACE(messages);
    LayStandardHost("spam\r\n");
    WriteFile("tarvex/hold.001", ConfigFileText("0", kSaleBlock));
    std::vector<RecordSpec> records{{1, 0}};
    for (int i = 1; i <= messages; ++i) {
      const auto number = static_cast<uint16_t>(100 + i);
      records.push_back({number, 0, "ALL", "WW", "K1ABC", "For sale"});
      WriteText(number, "text\r\n");
    }
    WriteIndex(records);
    const std::string before = ReadFile("mail/msgs.dat");
    FaultyFileSystem faulty(fs_);
    int report_syncs = 0;
    int index_syncs = 0;
    faulty.SetObserver([&](const FsCall& call) {
      report_syncs += call.op == FsOp::kSync && call.path == "HOLD.OUT";
      index_syncs += call.op == FsOp::kSync && call.path == "mail/msgs.dat";
    });
    Platform platform{faulty, clock_, console_};
    console_.out.clear();
    RunProgram(WithTestThreads({}), platform);
    EXPECT_EQ(HeldNumbers(before).size(), static_cast<size_t>(messages));
    const int batches = (messages + kBatch - 1) / kBatch;
    EXPECT_EQ(report_syncs, batches);
    EXPECT_EQ(index_syncs, batches + 1);
    EXPECT_LE(faulty.calls(FsOp::kSync) + faulty.calls(FsOp::kSyncDirectory), messages / 64 + 10);
  }
}

// The calls a first run makes on the index, by what they are for. A hold is
// a fresh read and the mark, then a fresh read and the status byte: four
// calls. Each batch adds one look at the index path and one sync, and the
// turn one look and one sync after its last batch; the walk reads 64
// records a read. One message in five is held, two batches and a part.
TEST_F(ScanTest, AHoldCostsFourCallsOnTheIndexAndABatchALookAndASync) {
  constexpr int kMessages = 700;
  for (const bool beside : {false, true}) {
    SCOPED_TRACE(beside ? "syncs beside the walk" : "syncs on the walk's thread");
    LayStandardHost("spam\r\n");
    WriteFile("tarvex/hold.001", ConfigFileText("0", kSaleBlock));
    std::vector<RecordSpec> records{{1, 0}};
    for (int i = 1; i <= kMessages; ++i) {
      const auto number = static_cast<uint16_t>(100 + i);
      records.push_back({number, 0, "ALL", "WW", "K1ABC", i % 5 == 0 ? "For sale" : "Hello"});
      WriteText(number, "text\r\n");
    }
    WriteIndex(records);
    FaultyFileSystem faulty(fs_);
    if (beside) faulty.LetSyncsRunBeside();
    // From the walk's first read: the open before it is the turn's, however
    // many holds it makes.
    std::map<std::string, int> calls;
    bool walking = false;
    faulty.SetObserver([&](const FsCall& call) {
      if (call.path != "mail/msgs.dat") return;
      std::string kind = FsOpName(call.op);
      if (call.op == FsOp::kRead) kind = call.size == kRecordSize ? "read a record" : "read a block";
      if (call.op == FsOp::kWrite) kind = call.size == kRecordSize ? "write the mark" : "write the status byte";
      if (call.op == FsOp::kStat) kind = "look";
      walking = walking || call.op == FsOp::kRead;
      if (walking) ++calls[kind];
    });
    Platform platform{faulty, clock_, console_};
    RunProgram(WithTestThreads({}), platform);
    constexpr int kHolds = kMessages / 5;
    constexpr int kBatches = (kHolds + static_cast<int>(kHoldsABatch) - 1) / static_cast<int>(kHoldsABatch);
    const std::map<std::string, int> expected = {
        {"read a record", 2 * kHolds},
        {"write the mark", kHolds},
        {"write the status byte", kHolds},
        {"look", kBatches + 1},
        {"sync", kBatches + 1},
        {"read a block", (kMessages + 1 + 63) / 64},
        {"identity", 1},  // at the first look: an open file stays the file it is
        {"close", 1},
    };
    EXPECT_EQ(calls, expected);
  }
}

// The host imports the report by renaming it away, which it may do while
// a run holds: the next batch finds it missing and creates it again with
// its header, as the report check does, and every held message is in one
// of the two files. Former fault: the report came back without its header,
// and later runs went on appending to the headerless file.
TEST_F(ScanTest, AReportMovedAwayBetweenBatchesIsCreatedAgainWithItsHeader) {
  constexpr int kMessages = static_cast<int>(kHoldsABatch) + 6;
  std::vector<RecordSpec> records{{1, 0}};
  for (int i = 0; i < kMessages; ++i) {
    const auto number = static_cast<uint16_t>(100 + i);
    records.push_back({number, 0, "ALL", "WW", "K1ABC", "For sale"});
    WriteText(number, "text\r\n");
  }
  WriteIndex(records);
  WriteFile("tarvex/hold.001", ConfigFileText("0", kSaleBlock));
  const std::string before = ReadFile("mail/msgs.dat");
  FaultyFileSystem faulty(fs_);
  bool moved = false;
  // At the first batch's sync: its entries go with the file moved away.
  faulty.SetObserver([&](const FsCall& call) {
    if (moved || call.op != FsOp::kSync || call.path != "HOLD.OUT") return;
    std::filesystem::rename(dir() + "/HOLD.OUT", dir() + "/IMPORTED.OUT");
    moved = true;
  });
  Platform platform{faulty, clock_, console_};
  RunProgram(WithTestThreads({}), platform);
  ASSERT_TRUE(moved);
  EXPECT_EQ(HeldNumbers(before).size(), static_cast<size_t>(kMessages));
  const std::string header = "SP W1AW < W1AW\r\nTarvex Files found report >\r\n\r\n";
  const std::string imported = ReadFile("IMPORTED.OUT");
  const std::string report = ReadFile("HOLD.OUT");
  EXPECT_EQ(imported.substr(0, header.size()), header);
  EXPECT_EQ(report.substr(0, header.size()), header) << report.substr(0, 200);
  for (int i = 0; i < kMessages; ++i) {
    const std::string number = "as Msg.# " + std::to_string(100 + i) + " ";
    // The newest batch whole in the first file, the oldest 6 in the second.
    EXPECT_NE((i >= 6 ? imported : report).find(number), std::string::npos) << number;
  }
}

TEST_F(ScanTest, ATurnEndedByAnErrorStillCompletesItsBatch) {
  // Messages 31 and 30 are decided and marked; the text of message 29
  // cannot be read, which ends the turn. The batch is completed first: both
  // are reported and held. The turn is not rewritten, so the next run
  // examines message 29 again.
  WriteIndex(
      {{1, 0}, {29, 0, "", "", "", "For sale"}, {30, 0, "", "", "", "For sale"}, {31, 0, "", "", "", "For sale"}});
  for (const uint16_t n : {uint16_t{29}, uint16_t{30}, uint16_t{31}}) WriteText(n, "text\r\n");
  const std::string config = ConfigFileText("0", kSaleBlock);
  WriteFile("tarvex/hold.001", config);
  const std::string before = ReadFile("mail/msgs.dat");
  FaultyFileSystem faulty(fs_);
  faulty.AddFault({FsOp::kRead, "BB29.MSG"});
  Platform platform{faulty, clock_, console_};
  RunProgram(WithTestThreads({}), platform);
  EXPECT_NE(console_.out.find("Error # 57 Msg.# 29 Aborted"), std::string::npos) << console_.out;
  EXPECT_EQ(HeldNumbers(before), (std::vector<int>{30, 31}));
  const std::string report = ReadFile("HOLD.OUT");
  EXPECT_NE(report.find("as Msg.# 31 "), std::string::npos);
  EXPECT_NE(report.find("as Msg.# 30 "), std::string::npos);
  EXPECT_EQ(ReadFile("tarvex/hold.001"), config);
}

}  // namespace
}  // namespace tarvex
