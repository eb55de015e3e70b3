// Whole runs in-process on files longer than a 32-bit process can count in
// its own words: 2 GiB and more (where a file's length needs 64-bit file
// offsets) and 4 GiB and more (where a length held in a 32-bit size_t
// wraps around, so that a text of 4 GiB and 10 bytes would be searched as
// one of 10). The files are sparse and cost no disk, and each run reads
// only their first bytes. A 32-bit build must give them what a 64-bit one
// gives them, or a clear error that names the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "index/index_record.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

class LargeFilesTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    LayBoard();
  }

  // Message 1001 holds for its word, 1002 does not; LAST_MSG 1000.
  void LayBoard() {
    ClearScratch();
    WriteStandardParms();
    WriteFile("tarvex/BADWORD.LST", "spam\r\n");
    WriteFile("tarvex/hold.001", ConfigFileText("1000", "search\r\n"));
    WriteIndex({{1000, 0, "", "", "", "first"}, {1001, 0, "", "", "", "one"}, {1002, 0, "", "", "", "two"}});
    WriteText(1001, "buy spam now\r\n");
    WriteText(1002, "nothing to see\r\n");
  }

  // Makes `path` `length` bytes long, the bytes past its content a hole.
  void Stretch(const std::string& path, uint64_t length) {
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(length)), 0) << path;
  }

  // The message numbers the index shows held.
  std::vector<int> Held() {
    const std::string index = ReadFile("mail/msgs.dat");
    std::vector<int> held;
    for (size_t off = 0; off + kRecordSize <= index.size(); off += kRecordSize) {
      if (static_cast<unsigned char>(index[off + kHoldMarkOffset]) != kHoldMark) continue;
      held.push_back(static_cast<unsigned char>(index[off]) | static_cast<unsigned char>(index[off + 1]) << 8);
    }
    return held;
  }

  std::string LastMsgLine() {
    const std::string text = ReadFile("tarvex/hold.001");
    const size_t at = text.find("last_msg =");
    return at == std::string::npos ? "" : text.substr(at, text.find('\r', at) - at);
  }
};

TEST_F(LargeFilesTest, ATextOfTwoGiBOrMoreIsSearchedAsAnyOther) {
  struct Case {
    const char* name;
    uint64_t length;
  };
  const Case kCases[] = {
      {"past 2 GiB", 2 * kGiB + 100},
      {"4 GiB and 10 bytes: a wrapped length would search 10", 4 * kGiB + 10},
      {"5 GiB", 5 * kGiB},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    LayBoard();
    WriteText(1002, "0123456789 spam");
    Stretch("mail/BB1002.MSG", row.length);
    EXPECT_EQ(RunOutput(""), StartLine("hold.001") + "\n" + SummaryLine(2));
    EXPECT_EQ(Held(), (std::vector<int>{1001, 1002}));
    EXPECT_EQ(LastMsgLine(), "last_msg =  1002");
  }
}

TEST_F(LargeFilesTest, AWordListOfTwoGiBOrMoreGivesItsFirstFiftyWords) {
  std::string words = "spam";
  for (int n = 2; n <= 50; ++n) words += ",word" + std::to_string(n);
  for (const uint64_t length : {2 * kGiB + 100, 5 * kGiB}) {
    SCOPED_TRACE(length);
    LayBoard();
    WriteFile("tarvex/BADWORD.LST", words + "\r\n");
    Stretch("tarvex/BADWORD.LST", length);
    EXPECT_EQ(RunOutput(""), StartLine("hold.001") + "\n" + SummaryLine(1));
    EXPECT_EQ(Held(), std::vector<int>{1001});
  }
}

TEST_F(LargeFilesTest, AReportOfFiveGiBTakesTheEntryAtItsEnd) {
  const std::string header = "SP W1AW < W1AW\r\nTarvex Files found report >\r\n\r\n";
  WriteFile("HOLD.OUT", header);
  Stretch("HOLD.OUT", 5 * kGiB);
  EXPECT_EQ(RunOutput(""), StartLine("hold.001") + "\n" + SummaryLine(1));
  EXPECT_EQ(Held(), std::vector<int>{1001});
  const uint64_t length = std::filesystem::file_size("HOLD.OUT");
  ASSERT_GT(length, 5 * kGiB);
  std::ifstream report("HOLD.OUT", std::ios::binary);
  std::string head(header.size(), '\0');
  report.read(head.data(), static_cast<std::streamsize>(head.size()));
  EXPECT_EQ(head, header);
  report.seekg(static_cast<std::streamoff>(5 * kGiB));
  std::string entry(static_cast<size_t>(length - 5 * kGiB), '\0');
  report.read(entry.data(), static_cast<std::streamsize>(entry.size()));
  EXPECT_EQ(entry.rfind("\r\nTitle: one\r\n", 0), 0u) << entry;
  EXPECT_NE(entry.find("Found the string ( spam ) starting at letter #  5  of the message text"), std::string::npos)
      << entry;
}

// A configuration file's whole bytes are kept when it is loaded, for its
// rewrite to see whether it changed since; a 64-bit process holds them and
// copies them to the backup, a 32-bit one cannot hold 5 GiB, and says so
// for that file before its scan.
TEST_F(LargeFilesTest, AConfigurationFileTooLongToHoldIsErrorSevenNamingIt) {
  if (sizeof(size_t) > 4) GTEST_SKIP() << "a 64-bit run holds 5 GiB and copies them to the backup: too much for a test";
  const std::string config = ReadFile("tarvex/hold.001");
  Stretch("tarvex/hold.001", 5 * kGiB);
  EXPECT_EQ(RunOutput(""), StartLine("hold.001") + "\a\nError # 7 Msg.#  Aborted \n\n" + SummaryLine(0));
  EXPECT_EQ(console_.err, "tarvex: tarvex/hold.001: cannot read it whole: Out of memory (error 7)\n");
  EXPECT_EQ(Held(), std::vector<int>{});
  EXPECT_EQ(std::filesystem::file_size("tarvex/hold.001"), 5 * kGiB);
  EXPECT_FALSE(Exists("tarvex/hold.001.bak"));
}

// A dry run keeps what it would write in memory, a copy of the whole file:
// a 64-bit process copies 5 GiB; a 32-bit one cannot, and says so for the
// report rather than copy a part of it.
TEST_F(LargeFilesTest, ADryRunThatCannotCopyTheReportIsErrorSevenNamingIt) {
  if (sizeof(size_t) > 4) GTEST_SKIP() << "a 64-bit dry run copies 5 GiB into memory: too much for a test";
  WriteFile("HOLD.OUT", "SP W1AW < W1AW\r\nTarvex Files found report >\r\n\r\n");
  Stretch("HOLD.OUT", 5 * kGiB);
  const std::string out = RunOutput("--dry-run");
  EXPECT_NE(out.find("Error # 7 Msg.# 1001 Aborted"), std::string::npos) << out;
  EXPECT_NE(console_.err.find("tarvex: HOLD.OUT: cannot write: Cannot allocate memory (error 7)"), std::string::npos)
      << console_.err;
  EXPECT_EQ(Held(), std::vector<int>{});
}

}  // namespace
}  // namespace tarvex
