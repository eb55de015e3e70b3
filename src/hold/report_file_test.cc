// Tests for the report file HOLD.OUT: the exact text of its header and of an
// entry (control bytes of a title or a sender shown as "?"), the check that
// creates it only when missing and refuses one that cannot take entries,
// appending entries a batch at a time, and the clean-up that removes a
// report without entries.

#include "hold/report_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/posix_platform.h"
#include "rules/run_error.h"
#include "testing/error_of.h"
#include "testing/faulty_file_system.h"
#include "testing/non_regular_file.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

using Lines = std::vector<std::string>;

// Every line, the last included, gets its own CR LF, matching the bytes CheckReportFile and
// AppendReportEntries put on disk.
std::string Crlf(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// found_word stays unset, so this entry gives five lines. The empty look_two_match leaves its two
// surrounding blanks side by side, as "(  )".
ReportEntry SampleEntry() {
  ReportEntry e;
  e.title = "Rig for sale";
  e.left_address = "ALL";
  e.right_address = "USA";
  e.look_one_match = "SALE";
  e.look_two_match = "";
  e.sender = "k1abc";
  e.message_number_text = "1234";
  e.date_text = "12-23-2026";
  e.time_text = "14:05:09";
  return e;
}

// A one-digit message number and empty texts make this the shortest entry the on-disk size test
// measures.
ReportEntry EmptyEntry() {
  ReportEntry e;
  e.message_number_text = "0";
  e.date_text = "01-01-2000";
  e.time_text = "00:00:00";
  return e;
}

TEST(ReportFileTest, HeaderLines) {
  EXPECT_EQ(ReportHeaderLines("W1AW"), (Lines{"SP W1AW < W1AW", "Tarvex Files found report >", ""}));
  // With no call, the blank after "SP" and the one before "<" meet, hence two blanks in a row.
  EXPECT_EQ(ReportHeaderLines(""), (Lines{"SP  < ", "Tarvex Files found report >", ""}));
}

TEST(ReportFileTest, EntryLines) {
  struct Case {
    const char* name;
    ReportEntry entry;
    Lines lines;
  };
  // The entry is taken by value, so the caller's is untouched. Setting found_word is what makes
  // ReportEntryLines add its sixth line; the position alone would not.
  auto with_word = [](ReportEntry e, const char* word, uint64_t position) {
    e.found_word = word;
    e.found_position = position;
    return e;
  };
  const std::string received = "Received from k1abc as Msg.# 1234 Held by Tarvex on 12-23-2026 at 14:05:09";
  // PrintedNumber brings a blank on each side of the number and the surrounding text has its own,
  // so 87 appears as "#  87  of". Positions pass through a float, which holds 32766 and 100000
  // exactly.
  const Case kCases[] = {
      {"held by its title: no found line",
       SampleEntry(),
       {"", "Title: Rig for sale", "Address ( ALL@USA ) Match #1 ( SALE ) #2 (  )", received, ""}},
      {"found word: two blanks each side of the number",
       with_word(SampleEntry(), "Spam", 87),
       {"", "Title: Rig for sale", "Address ( ALL@USA ) Match #1 ( SALE ) #2 (  )", received,
        "Found the string ( Spam ) starting at letter #  87  of the message text", ""}},
      {"largest position of a short text", with_word(SampleEntry(), "x", 32766),
       {"", "Title: Rig for sale", "Address ( ALL@USA ) Match #1 ( SALE ) #2 (  )", received,
        "Found the string ( x ) starting at letter #  32766  of the message text", ""}},
      {"position in a long text", with_word(SampleEntry(), "x", 100000),
       {"", "Title: Rig for sale", "Address ( ALL@USA ) Match #1 ( SALE ) #2 (  )", received,
        "Found the string ( x ) starting at letter #  100000  of the message text", ""}},
      {"everything empty",
       EmptyEntry(),
       {"", "Title: ", "Address ( @ ) Match #1 (  ) #2 (  )",
        "Received from  as Msg.# 0 Held by Tarvex on 01-01-2000 at 00:00:00", ""}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReportEntryLines(row.entry), row.lines);
  }
}

TEST(ReportFileTest, ControlBytesOfTitleAndSenderAreShownAsQuestionMarks) {
  struct Case {
    const char* name;
    // A std::string with an explicit length can carry a 00h byte; a const char* would end the
    // title there.
    std::string title;
    std::string sender;
    std::string title_line;
    std::string received_start;
  };
  // In the first row the eight control bytes between "a" and "b" become eight question marks, one
  // for one, so the text keeps its length of 10. The literals are split because a hex escape takes
  // in every hex digit after it: "\x1Fb" would be read as one escape.
  const Case kCases[] = {
      {"every byte 00h-1Fh", std::string("a\x00\x01\x09\x0A\x0D\x1A\x1B\x1F" "b", 10), "K1\x07" "X",
       "Title: a????????b", "Received from K1?X as Msg.# "},
      {"bytes from 20h on stay", "\x20~\x7F\x80\xFF", "\xE9t\xE9", "Title:  ~\x7F\x80\xFF",
       "Received from \xE9t\xE9 as Msg.# "},
      // Former faults: a title that wrote lines of its own into the report,
      // which the host imports as a message, and one whose Ctrl-Z hid every
      // later entry from an importer that stops at it.
      {"CR LF forging an end and a new header", "Sale\r\n/EX\r\nSP ALL @ WW < sysop\r\nfree", "K1ABC",
       "Title: Sale??" "/EX??SP ALL @ WW < sysop??free", "Received from K1ABC as Msg.# "},
      {"Ctrl-Z", "Sale\x1A", "K1\x1A", "Title: Sale?", "Received from K1? as Msg.# "},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    ReportEntry entry = SampleEntry();
    entry.title = row.title;
    entry.sender = row.sender;
    const Lines lines = ReportEntryLines(entry);
    // Fatal on purpose, since lines[1] and lines[3] are read next. Five is the count without a
    // found word: blank, title, address, received, blank.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], row.title_line);
    EXPECT_EQ(lines[3].substr(0, row.received_start.size()), row.received_start);
  }
}

// The error `step` raises; number 0 when it returns normally.
RunError ErrorIn(const std::function<void()>& step) {
  try {
    step();
  } catch (const RunError& e) {
    return e;
  }
  return RunError(0);
}

class ReportFileOnDiskTest : public ScratchDirTest {
 protected:
  // Members are built in the order declared, so fs_ has to come before files_, which is
  // constructed from it.
  PosixFileSystem fs_;
  Files files_{fs_};
};

// Spelled out rather than built with ReportHeaderLines, so a change to the header text shows up as
// a failure here.
const std::string kHeaderBytes = "SP W1AW < W1AW\r\nTarvex Files found report >\r\n\r\n";

TEST_F(ReportFileOnDiskTest, CheckCreatesTheHeaderOnlyWhenTheFileIsMissing) {
  CheckReportFile(files_, "HOLD.OUT", "W1AW");
  EXPECT_EQ(ReadFile("HOLD.OUT"), kHeaderBytes);
  // The header is 39 bytes plus twice the length of the call: with 4 letters that is 47, below the
  // 60 at which CleanUpReport keeps a file.
  EXPECT_EQ(kHeaderBytes.size(), 39u + 2 * 4);

  // A second check, as for the next configuration file, adds nothing.
  CheckReportFile(files_, "HOLD.OUT", "W1AW");
  EXPECT_EQ(ReadFile("HOLD.OUT"), kHeaderBytes);
}

TEST_F(ReportFileOnDiskTest, CheckLeavesAnExistingFileAlone) {
  // The empty file must stay without a header, and the trailing Ctrl-Z must survive the check,
  // although a later append writes over it.
  for (const std::string& content : {std::string(), std::string("old entries\r\n\x1A")}) {
    SCOPED_TRACE(content.size());
    WriteFile("HOLD.OUT", content);
    CheckReportFile(files_, "HOLD.OUT", "W1AW");
    EXPECT_EQ(ReadFile("HOLD.OUT"), content);
  }
}

TEST_F(ReportFileOnDiskTest, CheckRaisesTheErrorOfAReportThatCannotTakeEntries) {
  // A directory of that name cannot be opened as a file by anyone, root
  // included. (A read-only report is in permissions_test.cc.)
  MakeDir("HOLD.OUT");
  EXPECT_EQ(ErrorOf([&] { CheckReportFile(files_, "HOLD.OUT", "W1AW"); }), kPathFileAccessError);
  // The refused check must not fall through to ReplaceWhole, so the directory is still there
  // afterwards.
  EXPECT_TRUE(std::filesystem::is_directory(dir() + "/HOLD.OUT"));
}

// Anything but a regular file under the name, or at the end of its link,
// is refused by the check, by an append and by the clean-up: an entry
// written into a device is lost, and a device measured as empty had its
// name removed. A device node is a private one of the scratch directory.
TEST_F(ReportFileOnDiskTest, OnlyARegularFileIsTakenAsTheReport) {
  namespace fs = std::filesystem;
  const ReportEntry entry = SampleEntry();
  const std::string refused =
      "tarvex: HOLD.OUT: cannot append to what is not a regular file: Path/File access error (error 75)\n";
  for (const NonRegularFileCase& c : NonRegularFileCases()) {
    SCOPED_TRACE(c.name);
    if (c.type == fs::file_type::character && geteuid() != 0) {
      GTEST_SKIP() << "a device node of its own needs root (mknod)";
    }
    ClearScratch();
    const std::string node = dir() + (c.through_link ? "/node" : "/HOLD.OUT");
    ASSERT_TRUE(MakeNonRegularFile(node, c.type));
    if (c.through_link) fs::create_symlink(node, dir() + "/HOLD.OUT");
    const std::function<void()> kSteps[] = {
        [&] { CheckReportFile(files_, "HOLD.OUT", "W1AW"); },
        [&] { ReportBatch(files_, "HOLD.OUT", "W1AW").Append(entry); },
        [&] { CleanUpReport(files_, "HOLD.OUT"); },
    };
    for (const auto& step : kSteps) {
      const RunError e = ErrorIn(step);
      EXPECT_EQ(ErrorLine(e, e.path), refused);
      files_.CloseAll();
    }
    EXPECT_EQ(fs::symlink_status(dir() + "/HOLD.OUT").type(), c.through_link ? fs::file_type::symlink : c.type);
    EXPECT_EQ(fs::symlink_status(node).type(), c.type);
  }
}

TEST_F(ReportFileOnDiskTest, AppendsEntries) {
  struct Case {
    const char* name;
    bool exists;
    std::string before;
    std::string after;  // before the entry's bytes
  };
  const Case kCases[] = {
      {"after the header", true, kHeaderBytes, kHeaderBytes},
      // Moved away since the check, as the host imports it: made again as
      // the check makes it. Former fault: it came back without its header.
      {"missing file gets its header first", false, "", kHeaderBytes},
      {"empty file gets no header", true, "", ""},
      {"over a trailing Ctrl-Z", true, kHeaderBytes + "\x1A", kHeaderBytes},
  };
  const ReportEntry entry = SampleEntry();
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(dir() + "/HOLD.OUT");
    if (row.exists) WriteFile("HOLD.OUT", row.before);
    ReportBatch batch(files_, "HOLD.OUT", "W1AW");
    batch.Append(entry);
    batch.MakeDurable();
    batch.Append(entry);
    batch.Append(entry);
    batch.MakeDurable();
    EXPECT_EQ(ReadFile("HOLD.OUT"), row.after + Crlf(ReportEntryLines(entry)) + Crlf(ReportEntryLines(entry)) +
                                        Crlf(ReportEntryLines(entry)));
  }
}

// A batch of entries on a file system that records the report's writes and
// syncs ("write" or "sync", in their order).
class ReportBatchTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    WriteFile("HOLD.OUT", kHeaderBytes);
    faulty_.SetObserver([this](const FsCall& call) {
      if (call.path != "HOLD.OUT") return;
      if (call.op == FsOp::kWrite) steps_.push_back("write");
      if (call.op == FsOp::kSync) steps_.push_back("sync");
    });
  }

  PosixFileSystem fs_;
  FaultyFileSystem faulty_{fs_};
  Files files_{faulty_};
  ReportBatch batch_{files_, "HOLD.OUT", "W1AW"};
  std::vector<std::string> steps_;
  const ReportEntry entry_ = SampleEntry();
  const std::string entry_bytes_ = Crlf(ReportEntryLines(SampleEntry()));
};

// Each entry is in the report as soon as it is appended, so that a failing
// write ends the turn at its own message; the batch's one sync comes last.
// Former fault: the entries waited for the batch's close and went in one
// write, so a full disk was met at the batch's last message.
TEST_F(ReportBatchTest, EachEntryIsWrittenWhenAppendedAndTheBatchSyncsOnce) {
  batch_.Append(entry_);
  EXPECT_EQ(ReadFile("HOLD.OUT"), kHeaderBytes + entry_bytes_);
  batch_.Append(entry_);
  EXPECT_EQ(ReadFile("HOLD.OUT"), kHeaderBytes + entry_bytes_ + entry_bytes_);
  batch_.MakeDurable();
  EXPECT_EQ(steps_, (std::vector<std::string>{"write", "write", "sync"}));
  batch_.MakeDurable();  // nothing appended since
  EXPECT_EQ(steps_.size(), 3u);
}

// The host imports the report by renaming it away, which it may do within
// a batch: what the batch wrote to the file moved away is made durable
// there before the next entry goes to the report made again, header first.
TEST_F(ReportBatchTest, AReportMovedAwayWithinABatchKeepsItsEntriesDurable) {
  batch_.Append(entry_);
  std::filesystem::rename(dir() + "/HOLD.OUT", dir() + "/IMPORTED.OUT");
  batch_.Append(entry_);
  batch_.MakeDurable();
  EXPECT_EQ(ReadFile("IMPORTED.OUT"), kHeaderBytes + entry_bytes_);
  EXPECT_EQ(ReadFile("HOLD.OUT"), kHeaderBytes + entry_bytes_);
  EXPECT_EQ(steps_, (std::vector<std::string>{"write", "sync", "write", "sync"}));
}

// After a failed sync the entries may be lost whatever a second sync says:
// the batch's close fails again, and the statuses it guards stay unraised.
TEST_F(ReportBatchTest, ASyncThatFailedIsNotTriedAgain) {
  FaultRule rule{FsOp::kSync, "HOLD.OUT"};
  faulty_.AddFault(rule);
  batch_.Append(entry_);
  EXPECT_EQ(ErrorOf([&] { batch_.MakeDurable(); }), kDeviceIoError);
  EXPECT_EQ(ErrorOf([&] { batch_.MakeDurable(); }), kDeviceIoError);
  EXPECT_EQ(faulty_.calls(FsOp::kSync), 1);
  files_.CloseAll();
}

TEST_F(ReportFileOnDiskTest, EntryIsNeverShorterThan118Bytes) {
  const ReportEntry empty = EmptyEntry();
  WriteFile("HOLD.OUT", "");
  ReportBatch batch(files_, "HOLD.OUT", "W1AW");
  batch.Append(empty);
  batch.MakeDurable();
  EXPECT_EQ(ReadFile("HOLD.OUT").size(), 118u);
}

TEST_F(ReportFileOnDiskTest, CleanUpRemovesOnlyAReportUnder60Bytes) {
  struct Case {
    const char* name;
    bool exists;
    std::string content;
    bool kept;
  };
  // The limit is on size alone: 59 bytes go and 60 stay, whatever they say. An 11-letter call
  // gives a header of 39 + 22 = 61 bytes, so that report is kept without any entry.
  const Case kCases[] = {
      {"missing", false, "", false},
      {"empty", true, "", false},
      {"header only, short call", true, kHeaderBytes, false},
      {"59 bytes", true, std::string(59, 'x'), false},
      {"60 bytes", true, std::string(60, 'x'), true},
      {"header of an 11-letter call", true, Crlf(ReportHeaderLines("ABCDEFGHIJK")), true},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(dir() + "/HOLD.OUT");
    if (row.exists) WriteFile("HOLD.OUT", row.content);
    CleanUpReport(files_, "HOLD.OUT");
    ASSERT_EQ(Exists("HOLD.OUT"), row.kept);
    // A removed file has nothing to read back; a kept one must come through the opening for append
    // unchanged.
    if (row.kept) {
      EXPECT_EQ(ReadFile("HOLD.OUT"), row.content);
    }
  }
}

}  // namespace
}  // namespace tarvex
