// Whole runs in-process on real files, with one of the files the program
// writes on a full disk: a small tmpfs that the test mounts and fills (which
// needs root; elsewhere those cases are skipped and say why).
// Each of the four writes (a report entry, the first or one within a batch
// of holds, an index record, a configuration rewrite and the backup before
// it) must fail with error 61 and change nothing else, and the run must go
// on with the next configuration file and end with its summary line.
//
// The BBS lives on an ordinary file system; only the file under test is on
// the full one, reached by a symbolic link or a relative path.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "index/index_record.h"
#include "platform/posix_platform.h"
#include "tests/reliability/test_bbs.h"

namespace tarvex::reliability {
namespace {

const std::string kHold001 = SmallBbsConfig("SALE");
// Holds nothing, so its rewrite is the only write of its turn.
const std::string kHold002 = SmallBbsConfig("NOTHING MATCHES");
const std::string kReportHeader = "SP W1AW < W1AW\r\nTarvex Files found report >\r\n\r\n";

class DiskFullTest : public ::testing::Test {
 protected:
  void SetUp() override { LaySmallBbs(bbs_.path(), kHold001, kHold002); }

  void TearDown() override {
    if (mounted_) umount2(full_.c_str(), MNT_DETACH);
  }

  // Mounts a tmpfs of 16 pages at bbs/full; false (and the reason in
  // `why_not_`) where that is not allowed.
  bool MountSmallDisk() {
    full_ = bbs_ / "full";
    std::filesystem::create_directories(full_);
    if (mount("tarvex-test", full_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0) {
      why_not_ = std::string("cannot mount a tmpfs here (it needs root): ") + std::strerror(errno);
      return false;
    }
    mounted_ = true;
    return true;
  }

  // Takes every free page of the small disk.
  void FillDisk() {
    std::ofstream filler(full_ + "/filler", std::ios::binary);
    const std::string page(4096, 'f');
    while (filler.write(page.data(), static_cast<std::streamsize>(page.size())) && filler.flush()) {
    }
  }

  std::string Run() {
    std::string console;
    EXPECT_EQ(RunIn(bbs_.path(), fs_, {"/1/2/"}, &console), 0);
    return console;
  }

  // The console shows the error, then hold.002's turn, and ends with the
  // summary line.
  void ExpectErrorThenNextFile(const std::string& console, const std::string& message_number) {
    const size_t error = console.find("Error # 61 Msg.# " + message_number + " Aborted ");
    EXPECT_NE(error, std::string::npos) << console;
    EXPECT_NE(console.find(StartLine("hold.002"), error), std::string::npos) << console;
    EXPECT_TRUE(console.size() > SummaryLine(0).size() &&
                console.compare(console.size() - SummaryLine(0).size(), std::string::npos, SummaryLine(0)) == 0)
        << console;
    EXPECT_EQ(ReadWhole(bbs_ / "tarvex/hold.001"), kHold001);
    EXPECT_EQ(TemporariesIn(bbs_ / "tarvex"), Names{});
  }

  // hold.002, wherever it lives, got its new content.
  void ExpectSecondFileRewritten(const std::string& path) {
    EXPECT_NE(ReadWhole(path).find("last_msg =  11\r\n"), std::string::npos) << ReadWhole(path);
  }

  ScratchDir bbs_{"disk-full"};
  std::string full_;
  bool mounted_ = false;
  std::string why_not_;
  PosixFileSystem fs_;
};

TEST_F(DiskFullTest, ReportEntryMeetsAFullDisk) {
  if (!MountSmallDisk()) GTEST_SKIP() << why_not_;
  // An old report whose end is near a page boundary, so that the new entry
  // needs a page of its own.
  const std::string old_report = kReportHeader + std::string(4096 - 20 - kReportHeader.size(), 'x') + "\r\n";
  WriteWhole(full_ + "/HOLD.OUT", old_report);
  std::filesystem::create_symlink("full/HOLD.OUT", bbs_ / "HOLD.OUT");
  FillDisk();
  const std::string index_before = ReadWhole(bbs_ / "mail/msgs.dat");

  ExpectErrorThenNextFile(Run(), "10");
  // The status byte comes after the entry, so the message is not held: its
  // record has the mark alone, and the next run holds and reports it. Of the
  // entry, at most the part that fitted was written.
  const std::string index_after = ReadWhole(bbs_ / "mail/msgs.dat");
  EXPECT_EQ(static_cast<uint8_t>(index_after[kRecordSize + kStatusOffset]), 0);
  EXPECT_EQ(static_cast<uint8_t>(index_after[kRecordSize + kHoldMarkOffset]), kHoldMark);
  EXPECT_TRUE(index_after.substr(2 * kRecordSize) == index_before.substr(2 * kRecordSize));
  const std::string report = ReadWhole(full_ + "/HOLD.OUT");
  ASSERT_EQ(report.compare(0, old_report.size(), old_report), 0);
  EXPECT_EQ(std::string("\r\nTitle: For sale\r\n").compare(0, report.size() - old_report.size(),
                                                           report.substr(old_report.size())),
            0)
      << report.substr(old_report.size());
  ExpectSecondFileRewritten(bbs_ / "tarvex/hold.002");
}

// The disk fills up at the fourth entry of a batch of 20 holds: the turn
// ends at that message, as where each hold was synced before the next was
// decided. The three before it are held and reported, it keeps the mark
// alone, and no later message is marked. Former fault: the batch's entries
// went in one write at its close, which met the full disk after every
// message of the batch was marked, and the error named the last of them.
TEST_F(DiskFullTest, AReportEntryWithinABatchMeetsAFullDisk) {
  if (!MountSmallDisk()) GTEST_SKIP() << why_not_;
  constexpr int kMessages = 20;
  constexpr uint16_t kNewest = 120;
  const std::string index_before = LaySaleMessages(bbs_.path(), kMessages, kNewest);
  // The length of one entry, all alike here, from a run on a copy with room.
  size_t entry_size = 0;
  {
    ScratchDir roomy("disk-full-roomy");
    CopyTree(bbs_.path(), roomy.path());
    std::filesystem::remove_all(roomy / "full");
    RunIn(roomy.path(), fs_, {"/1/"});
    entry_size = (ReadWhole(roomy / "HOLD.OUT").size() - kReportHeader.size()) / kMessages;
    ASSERT_GT(entry_size, 100u);
  }
  // Room in the report's page for three entries and half of the fourth.
  const size_t old_size = 4096 - 3 * entry_size - entry_size / 2;
  const std::string old_report = kReportHeader + std::string(old_size - kReportHeader.size() - 2, 'x') + "\r\n";
  WriteWhole(full_ + "/HOLD.OUT", old_report);
  std::filesystem::create_symlink("full/HOLD.OUT", bbs_ / "HOLD.OUT");
  FillDisk();

  ExpectErrorThenNextFile(Run(), "117");
  const std::string index = ReadWhole(bbs_ / "mail/msgs.dat");
  ASSERT_EQ(index.size(), index_before.size());
  for (int i = 0; i < kMessages; ++i) {
    SCOPED_TRACE(kNewest - i);
    const size_t at = static_cast<size_t>(kMessages - i) * kRecordSize;
    if (i > 3) {
      EXPECT_EQ(index.compare(at, kRecordSize, index_before, at, kRecordSize), 0);
      continue;
    }
    EXPECT_EQ(static_cast<uint8_t>(index[at + kHoldMarkOffset]), kHoldMark);
    EXPECT_EQ(static_cast<uint8_t>(index[at + kStatusOffset]), i < 3 ? 1 : 0);
  }
  const std::string report = ReadWhole(full_ + "/HOLD.OUT");
  ASSERT_GE(report.size(), old_report.size() + 3 * entry_size);
  EXPECT_LT(report.size(), old_report.size() + 4 * entry_size);
  for (const char* number : {"120", "119", "118"}) {
    EXPECT_NE(report.find(std::string("as Msg.# ") + number + " ", old_report.size()), std::string::npos) << number;
  }
  EXPECT_NE(ReadWhole(bbs_ / "tarvex/hold.002").find("last_msg =  120\r\n"), std::string::npos);
}

TEST_F(DiskFullTest, IndexRecordWriteMeetsAFullDisk) {
  if (!MountSmallDisk()) GTEST_SKIP() << why_not_;
  // A sparse index: only its first page is stored, so holding the last
  // record (all zeros: message 0, status 0) needs a new page. LAST_MSG -1
  // and a wildcard let message 0 be held.
  {
    std::ofstream index(full_ + "/msgs.dat", std::ios::binary);
    const std::string first_page = BuildIndex(std::vector<RecordSpec>(15, RecordSpec{1, 1}));
    index.write(first_page.data(), static_cast<std::streamsize>(first_page.size()));
  }
  std::filesystem::resize_file(full_ + "/msgs.dat", 16 * 4096);  // a hole, not written pages
  WriteWhole(bbs_ / "PARMS.BB", ";TARVEX_DIR = tarvex/\r\nBB_SIGN = w1aw\r\nMSG_FILE = full/msgs.dat\r\nMSG_DIR = mail/\r\n");
  const std::string hold001 =
      "last_msg = -1\r\nleft_addr =\r\nright_addr =\r\nsearch\r\nlook_one = \"*\"\r\nend_search\r\n";
  WriteWhole(bbs_ / "tarvex/hold.001", hold001);
  WriteWhole(bbs_ / "mail/BB0.MSG", "a text\r\n");
  FillDisk();
  const std::string index_before = ReadWhole(full_ + "/msgs.dat");

  const std::string console = Run();
  EXPECT_NE(console.find("Error # 61 Msg.# 0 Aborted "), std::string::npos) << console;
  EXPECT_EQ(ReadWhole(bbs_ / "tarvex/hold.001"), hold001);
  EXPECT_TRUE(ReadWhole(full_ + "/msgs.dat") == index_before);
  EXPECT_FALSE(std::filesystem::exists(bbs_ / "HOLD.OUT"));  // no entry; the clean-up removed the header
  EXPECT_NE(console.find(StartLine("hold.002")), std::string::npos) << console;
  EXPECT_NE(console.find("Files processed"), std::string::npos) << console;
  EXPECT_NE(ReadWhole(bbs_ / "tarvex/hold.002").find("last_msg =  0\r\n"), std::string::npos);
}

// The form a rewrite gives `text` as the configuration file `formed_path`
// at its own LAST_MSG: such a file gets no backup.
std::string OwnForm(const std::string& formed_path, const std::string& text) {
  const ConfigCriteria criteria = LoadCriteria(text);
  return RenderConfigFile(formed_path, "FULL/", criteria, criteria.last_checked, kVersionText);
}

TEST_F(DiskFullTest, ConfigurationRewriteMeetsAFullDisk) {
  if (!MountSmallDisk()) GTEST_SKIP() << why_not_;
  // The program directory is on the full disk; hold.002 there is a link to
  // a file elsewhere, whose replacement is written beside it. Both are in
  // the rewrite's own form, so no backup comes first.
  const std::string hold001 = OwnForm("FULL/hold.001", kHold001);
  WriteWhole(full_ + "/hold.001", hold001);
  WriteWhole(bbs_ / "tarvex/hold.002", OwnForm("FULL/hold.002", kHold002));
  WriteWhole(full_ + "/BADWORD.LST", "spam\r\n");
  std::filesystem::create_symlink(bbs_ / "tarvex/hold.002", full_ + "/hold.002");
  WriteWhole(bbs_ / "PARMS.BB", ";TARVEX_DIR = full/\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n");
  FillDisk();

  const std::string console = Run();
  EXPECT_NE(console.find("Error # 61 Msg.# 10 Aborted "), std::string::npos) << console;
  EXPECT_EQ(ReadWhole(full_ + "/hold.001"), hold001);
  EXPECT_EQ(TemporariesIn(full_), Names{});
  EXPECT_FALSE(std::filesystem::exists(full_ + "/hold.001.bak"));
  // The scan's work stays done: message 10 held and reported.
  EXPECT_EQ(static_cast<uint8_t>(ReadWhole(bbs_ / "mail/msgs.dat")[kRecordSize + kStatusOffset]), 1);
  EXPECT_NE(ReadWhole(bbs_ / "HOLD.OUT").find("Title: For sale"), std::string::npos);
  EXPECT_NE(console.find(StartLine("hold.002")), std::string::npos) << console;
  EXPECT_NE(console.find("Files processed"), std::string::npos) << console;
  ExpectSecondFileRewritten(bbs_ / "tarvex/hold.002");
  EXPECT_TRUE(std::filesystem::is_symlink(full_ + "/hold.002"));
}

TEST_F(DiskFullTest, BackupMeetsAFullDisk) {
  if (!MountSmallDisk()) GTEST_SKIP() << why_not_;
  // hold.001 as the sysop wrote it, on the full disk: its backup comes
  // first and finds no room, so the file stays as it was, without a
  // backup or a temporary beside it.
  WriteWhole(full_ + "/hold.001", kHold001);
  WriteWhole(full_ + "/BADWORD.LST", "spam\r\n");
  WriteWhole(bbs_ / "PARMS.BB", ";TARVEX_DIR = full/\r\nBB_SIGN = w1aw\r\nMSG_FILE = mail/msgs.dat\r\nMSG_DIR = mail/\r\n");
  FillDisk();

  const std::string console = Run();
  EXPECT_NE(console.find("Error # 61 Msg.# 10 Aborted "), std::string::npos) << console;
  EXPECT_EQ(ReadWhole(full_ + "/hold.001"), kHold001);
  EXPECT_FALSE(std::filesystem::exists(full_ + "/hold.001.bak"));
  EXPECT_EQ(TemporariesIn(full_), Names{});
}

// An empty report on the full disk takes appending, so the report check
// lets the scan go on, and the first byte of the first entry finds no room.
TEST_F(DiskFullTest, AnEmptyReportMeetsAFullDisk) {
  if (!MountSmallDisk()) GTEST_SKIP() << why_not_;
  WriteWhole(full_ + "/HOLD.OUT", "");
  std::filesystem::create_symlink("full/HOLD.OUT", bbs_ / "HOLD.OUT");
  FillDisk();
  ExpectErrorThenNextFile(Run(), "10");
  EXPECT_EQ(static_cast<uint8_t>(ReadWhole(bbs_ / "mail/msgs.dat")[kRecordSize + kStatusOffset]), 0);
  EXPECT_EQ(ReadWhole(full_ + "/HOLD.OUT"), "");
  ExpectSecondFileRewritten(bbs_ / "tarvex/hold.002");
}

}  // namespace
}  // namespace tarvex::reliability
