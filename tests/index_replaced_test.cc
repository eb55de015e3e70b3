// Whole runs in which the host replaces the message index (a copy renamed
// over it) or cuts it short while a scan walks it: holds reach the file the
// host uses now, and a walk that meets the end of a shortened index ends the
// configuration file's turn without moving its last-checked number.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/program.h"
#include "index/index_record.h"
#include "testing/faulty_file_system.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

constexpr char kIndex[] = "mail/msgs.dat";
constexpr int kMessages = 300;  // records 2 to 301, messages 1001 to 1300
const std::string kConfig = ConfigFileText("0", "search\r\nlook_one = \"SALE\"\r\n");

class IndexReplacedTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    WriteStandardParms();
    WriteFile("tarvex/BADWORD.LST", "spam\r\n");
    WriteFile("tarvex/hold.001", kConfig);
    std::vector<RecordSpec> records{{1, 0}};
    for (int i = 1; i <= kMessages; ++i) {
      const auto number = static_cast<uint16_t>(1000 + i);
      records.push_back({number, 0, "ALL", "WW", "K1ABC", "For sale #" + std::to_string(number)});
      WriteText(number, "text\r\n");
    }
    WriteIndex(records);
    original_ = ReadFile(kIndex);
  }

  // Runs the program with `host` acting once, right after the first call of
  // the kind `op` on a path that contains `path_part` (with `size`, of that
  // many bytes).
  void RunWithHostAfterFirst(FsOp op, const std::string& path_part, const std::function<void()>& host, size_t size = 0,
                             const std::string& command_tail = "") {
    FaultyFileSystem faulty(fs_);
    bool seen = false;
    bool acted = false;
    faulty.SetObserver([&](const FsCall& call) {
      if (seen && !acted) {
        acted = true;
        host();
      }
      if (call.op == op && call.path.find(path_part) != std::string::npos && (size == 0 || call.size == size)) {
        seen = true;
      }
    });
    Platform platform{faulty, clock_, console_};
    RunProgram(command_tail.empty() ? std::vector<std::string>{} : std::vector<std::string>{command_tail}, platform);
    ASSERT_TRUE(acted);
  }
  void RunWithHostAfterFirstRead(const std::function<void()>& host) {
    RunWithHostAfterFirst(FsOp::kRead, "msgs.dat", host);
  }
  void CutIndexTo(size_t records) { std::filesystem::resize_file(dir() + "/" + kIndex, records * kRecordSize); }
  void PutCutRecordsBack() { WriteFile(kIndex, ReadFile(kIndex) + original_.substr(ReadFile(kIndex).size())); }

  // The host's way of rewriting its index: a copy written beside it and
  // renamed over it.
  void ReplaceIndexByCopy() {
    WriteFile("mail/msgs.new", ReadFile(kIndex));
    std::filesystem::rename(dir() + "/mail/msgs.new", dir() + "/" + kIndex);
  }

  // Messages whose status byte says held in the index as it stands.
  int HeldInIndex() const {
    const std::string index = ReadFile(kIndex);
    int held = 0;
    for (size_t off = 0; off + kRecordSize <= index.size(); off += kRecordSize) {
      if (index[off + kStatusOffset] % 2 != 0 && static_cast<uint8_t>(index[off + kHoldMarkOffset]) == kHoldMark) {
        ++held;
      }
    }
    return held;
  }

  int ReportedEntries() const {
    const std::string report = ReadFile("HOLD.OUT");
    int entries = 0;
    for (size_t at = report.find("\r\nTitle: "); at != std::string::npos; at = report.find("\r\nTitle: ", at + 1)) {
      ++entries;
    }
    return entries;
  }

  std::string original_;
};

TEST_F(IndexReplacedTest, HoldsReachTheIndexThatReplacedTheOneOpen) {
  RunWithHostAfterFirstRead([this] { ReplaceIndexByCopy(); });
  EXPECT_EQ(ReportedEntries(), kMessages);
  EXPECT_EQ(HeldInIndex(), kMessages);
  EXPECT_NE(console_.out.find(" 300 Files processed"), std::string::npos) << console_.out;
  EXPECT_NE(ReadFile("tarvex/hold.001").find("last_msg =  1300\r\n"), std::string::npos);
}

TEST_F(IndexReplacedTest, IndexReplacedWithinAHoldGetsItsStatusByteInTheFileInPlace) {
  // The newest message's record has gone back with the hold mark; the host
  // copies the file and renames the copy over it before the status byte is
  // written. The status byte goes into the copy, read afresh.
  RunWithHostAfterFirst(
      FsOp::kWrite, "msgs.dat", [this] { ReplaceIndexByCopy(); }, kRecordSize);
  EXPECT_EQ(console_.err, "");
  EXPECT_EQ(HeldInIndex(), kMessages);
  EXPECT_EQ(ReportedEntries(), kMessages);
  EXPECT_NE(ReadFile("tarvex/hold.001").find("last_msg =  1300\r\n"), std::string::npos);
}

TEST_F(IndexReplacedTest, HoldsWrittenWhileTheHostCopiedTheIndexAreFoundAgainInTheCopy) {
  // The host begins its copy before the first hold and renames it over the
  // index after the 40th write, or after the last one (the turn's last look
  // at the index finds it): every hold written into the old file meanwhile
  // is made again in the copy, and no message gets a second entry.
  for (const int writes : {40, 2 * kMessages}) {
    SCOPED_TRACE(writes);
    SetUp();
    const std::string copy = ReadFile(kIndex);
    int seen = 0;
    FaultyFileSystem faulty(fs_);
    faulty.SetObserver([&](const FsCall& call) {
      if (call.op == FsOp::kWrite && call.path.find("msgs.dat") != std::string::npos) ++seen;
      if (seen == writes && call.op != FsOp::kWrite) {
        ++seen;
        WriteFile("mail/msgs.new", copy);
        std::filesystem::rename(dir() + "/mail/msgs.new", dir() + "/" + kIndex);
      }
    });
    Platform platform{faulty, clock_, console_};
    console_.err.clear();
    RunProgram({}, platform);
    EXPECT_GT(seen, writes);
    EXPECT_EQ(console_.err, "");
    EXPECT_EQ(HeldInIndex(), kMessages);
    EXPECT_EQ(ReportedEntries(), kMessages);
    EXPECT_NE(ReadFile("tarvex/hold.001").find("last_msg =  1300\r\n"), std::string::npos);
  }
}

TEST_F(IndexReplacedTest, AStatusTheHostSetsBetweenMarkAndRaiseStands) {
  // While the entry of message 1250 is made durable, the host kills the
  // message (a status above 33). Its status stands, the message is not
  // counted, and its entry stands: a message is reported at least once.
  constexpr uint64_t kRecord = 251;  // message 1250
  bool marked = false;
  bool acted = false;
  FaultyFileSystem faulty(fs_);
  faulty.SetObserver([&](const FsCall& call) {
    if (call.op == FsOp::kWrite && call.path.find("msgs.dat") != std::string::npos &&
        call.offset == (kRecord - 1) * kRecordSize) {
      marked = true;
    }
    if (!marked || acted || call.op != FsOp::kSync || call.path != "HOLD.OUT") return;
    std::string index = ReadFile(kIndex);
    index[(kRecord - 1) * kRecordSize + kStatusOffset] = 40;
    WriteFile(kIndex, index);
    acted = true;
  });
  Platform platform{faulty, clock_, console_};
  RunProgram({}, platform);
  ASSERT_TRUE(acted);
  const std::string index = ReadFile(kIndex);
  EXPECT_EQ(index[(kRecord - 1) * kRecordSize + kStatusOffset], 40);
  EXPECT_EQ(static_cast<uint8_t>(index[(kRecord - 1) * kRecordSize + kHoldMarkOffset]), kHoldMark);
  EXPECT_EQ(HeldInIndex(), kMessages - 1);
  EXPECT_EQ(ReportedEntries(), kMessages);
  EXPECT_NE(console_.out.find(" 299 Files processed"), std::string::npos) << console_.out;
}

TEST_F(IndexReplacedTest, IndexCutShortDuringTheWalkEndsTheTurnAsInputPastEnd) {
  // The first read takes the newest 64 records; the host then keeps only
  // the first 100, so the next read would fall past the end.
  RunWithHostAfterFirstRead([this] { CutIndexTo(100); });
  EXPECT_NE(console_.out.find("Error # 62 Msg.# "), std::string::npos) << console_.out;
  EXPECT_EQ(ReadFile("tarvex/hold.001"), kConfig);  // LAST_MSG kept

  // The host puts the records back; the next run holds every message the
  // cut one did not reach.
  PutCutRecordsBack();
  Run();
  EXPECT_EQ(HeldInIndex(), kMessages);
  EXPECT_EQ(ReportedEntries(), kMessages);
  EXPECT_NE(ReadFile("tarvex/hold.001").find("last_msg =  1300\r\n"), std::string::npos);
}

TEST_F(IndexReplacedTest, IndexCutShortBetweenTwoScansEndsTheLaterTurn) {
  // hold.002 holds only what hold.001 passes over. Its scan would find the
  // index cut short of the record the run took its last-checked number from,
  // and a walk of the rest would set its LAST_MSG past messages it never saw.
  const std::string second = ConfigFileText("0", "search\r\nlook_one = \"HELLO\"\r\n");
  WriteFile("tarvex/hold.002", second);
  RunWithHostAfterFirst(
      FsOp::kOpen, "hold.002", [this] { CutIndexTo(100); }, 0, "/1/2/");
  EXPECT_NE(ReadFile("tarvex/hold.001").find("last_msg =  1300\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile("tarvex/hold.002"), second);
  EXPECT_NE(console_.out.find("Error # 62 Msg.# 1001 Aborted"), std::string::npos) << console_.out;
}

}  // namespace
}  // namespace tarvex
