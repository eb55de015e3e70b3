// Tests for marking a message held in the index file: the record read afresh
// gets the hold mark 139 with its old status byte, then the status byte
// raised, and nothing else of the file changes; a record the scan would now
// pass over is left as it is, another message in the record is error 62, a
// status the host set in between stands, and holds written into an index
// the host has replaced are found again in the one in place.

#include "hold/hold_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/files.h"
#include "index/index_file.h"
#include "index/index_record.h"
#include "platform/posix_platform.h"
#include "rules/run_error.h"
#include "testing/error_of.h"
#include "testing/faulty_file_system.h"
#include "testing/test_platform.h"

namespace tarvex {
namespace {

constexpr char kIndex[] = "mail/msgs.dat";

class HoldRecordTest : public ScratchDirTest {
 protected:
  // Three records; the middle one has the status byte under test and a hold
  // mark byte that is not 139 yet.
  std::string WriteIndexWithStatus(uint8_t status) {
    std::string bytes = BuildIndex({
        {.number = 10, .status = 0, .to_call = "ALL", .sender = "W1AW", .title = "first"},
        {.number = 11, .status = status, .to_call = "ALL", .at_bbs = "USA", .sender = "K1ABC", .title = "for sale"},
        {.number = 12, .status = 0, .sender = "N0CALL", .title = "third"},
    });
    bytes[kRecordSize + kHoldMarkOffset] = '\x00';
    WriteFile(kIndex, bytes);
    return bytes;
  }

  // Record r as the scan decided on it: as it stands now.
  IndexRecord Decided(uint64_t r) const {
    const std::string bytes = ReadFile(kIndex).substr(static_cast<size_t>(r - 1) * kRecordSize, kRecordSize);
    RecordImage image;
    std::copy(bytes.begin(), bytes.end(), image.begin());
    IndexRecord record;
    DecodeRecordInto(image, &record);
    return record;
  }

  // Both steps, or only the first with `raise` false; `between` acts as the
  // host does between the two. The message decided is the record as it
  // stands before the first step.
  bool Hold(uint64_t r, bool raise = true, const std::function<void()>& between = {}) {
    const IndexRecord decided = Decided(r);
    Files files(fs_);
    IndexFile index(files, kIndex);
    std::optional<MarkedRecord> marked = MarkRecord(index, r, decided);
    if (between) between();
    bool raised = false;
    if (marked && raise) raised = RaiseStatus(index, *marked);
    files.CloseAll();
    return marked.has_value() && raised == raise;
  }

  // The host's way of rewriting its index: a copy written beside it and
  // renamed over it.
  void ReplaceIndexWith(const std::string& bytes) {
    WriteFile("mail/msgs.new", bytes);
    std::filesystem::rename(dir() + "/mail/msgs.new", dir() + "/" + kIndex);
  }

  void SetByte(std::string& bytes, uint64_t r, size_t offset, char value) {
    bytes[static_cast<size_t>(r - 1) * kRecordSize + offset] = value;
  }

  PosixFileSystem fs_;
};

TEST_F(HoldRecordTest, RaisesTheStatusOnceAndSetsTheHoldMark) {
  struct Case {
    uint8_t status;
    uint8_t after;
  };
  const Case kCases[] = {{0, 1}, {2, 3}, {32, 33}};
  for (const Case& row : kCases) {
    SCOPED_TRACE(testing::Message() << "status " << int{row.status});
    std::string expected = WriteIndexWithStatus(row.status);
    expected[kRecordSize + kHoldMarkOffset] = static_cast<char>(139);
    // Marked only: the status still says "not held", so the scan would
    // hold the message again.
    EXPECT_TRUE(Hold(2, false));
    EXPECT_EQ(ReadFile(kIndex), expected);

    EXPECT_TRUE(Hold(2));
    expected[kRecordSize + kStatusOffset] = static_cast<char>(row.after);
    EXPECT_EQ(ReadFile(kIndex), expected);

    // Held now: a second hold of the same record changes nothing.
    EXPECT_FALSE(Hold(2));
    EXPECT_EQ(ReadFile(kIndex), expected);
  }
}

TEST_F(HoldRecordTest, LeavesARecordTheScanWouldPassOver) {
  for (const int status : {1, 31, 33, 34, 35, 100, 139, 254, 255}) {
    SCOPED_TRACE(testing::Message() << "status " << status);
    const std::string before = WriteIndexWithStatus(static_cast<uint8_t>(status));
    EXPECT_FALSE(Hold(2));
    EXPECT_EQ(ReadFile(kIndex), before);
  }
}

TEST_F(HoldRecordTest, KeepsWhatTheHostChangedSinceTheScan) {
  // The record is read afresh, so bytes the host rewrote after the scan
  // decided (its own bytes, and a status byte the scan would still hold
  // from) are written back as the host left them.
  std::string bytes = WriteIndexWithStatus(0);
  const IndexRecord decided = Decided(2);
  for (const size_t offset : {size_t{2}, size_t{5}, size_t{30}, size_t{100}, size_t{141}}) {
    SetByte(bytes, 2, offset, 'h');
  }
  SetByte(bytes, 2, kStatusOffset, 4);
  WriteFile(kIndex, bytes);
  Files files(fs_);
  IndexFile index(files, kIndex);
  std::optional<MarkedRecord> marked = MarkRecord(index, 2, decided);
  ASSERT_TRUE(marked);
  EXPECT_TRUE(RaiseStatus(index, *marked));
  files.CloseAll();
  SetByte(bytes, 2, kStatusOffset, 5);
  SetByte(bytes, 2, kHoldMarkOffset, static_cast<char>(139));
  EXPECT_EQ(ReadFile(kIndex), bytes);
}

TEST_F(HoldRecordTest, AnotherMessageInTheRecordIsInputPastEndAndNothingIsWritten) {
  // The host packed or rewrote its index after the scan decided: a record
  // that no longer holds the message decided (its number, or a byte of a
  // field the decision read) is never marked, nor is its status raised.
  struct Case {
    const char* name;
    size_t offset;
    char value;
  };
  const Case kCases[] = {
      {"message number", kMessageNumberOffset, 12},
      {"to-call", kToCallField.length_offset + 1, 'X'},
      {"at-BBS length", kAtBbsField.length_offset, 2},
      {"sender", kSenderField.length_offset + 5, 'D'},
      {"title", kTitleField.length_offset + 8, 'E'},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    std::string bytes = WriteIndexWithStatus(0);
    const IndexRecord decided = Decided(2);
    SetByte(bytes, 2, row.offset, row.value);
    WriteFile(kIndex, bytes);
    Files files(fs_);
    {
      IndexFile index(files, kIndex);
      EXPECT_EQ(ErrorOf([&] { MarkRecord(index, 2, decided); }), kInputPastEnd);
    }
    files.CloseAll();
    EXPECT_EQ(ReadFile(kIndex), bytes);

    // Marked, then changed by the host before the status byte.
    const std::string marked = WriteIndexWithStatus(0);
    EXPECT_EQ(ErrorOf([&] {
                Hold(2, true, [&] {
                  std::string changed = ReadFile(kIndex);
                  SetByte(changed, 2, row.offset, row.value);
                  WriteFile(kIndex, changed);
                });
              }),
              kInputPastEnd);
    std::string expected = marked;
    SetByte(expected, 2, kHoldMarkOffset, static_cast<char>(139));
    SetByte(expected, 2, row.offset, row.value);
    EXPECT_EQ(ReadFile(kIndex), expected);
  }
}

TEST_F(HoldRecordTest, AStatusTheHostSetsBetweenMarkAndRaiseStands) {
  for (const int host_status : {1, 2, 40, 255}) {
    SCOPED_TRACE(testing::Message() << "host sets " << host_status);
    std::string expected = WriteIndexWithStatus(0);
    EXPECT_FALSE(Hold(2, true, [&] {
      std::string now = ReadFile(kIndex);
      SetByte(now, 2, kStatusOffset, static_cast<char>(host_status));
      WriteFile(kIndex, now);
    }));
    SetByte(expected, 2, kStatusOffset, static_cast<char>(host_status));
    SetByte(expected, 2, kHoldMarkOffset, static_cast<char>(139));
    EXPECT_EQ(ReadFile(kIndex), expected);
  }
}

TEST_F(HoldRecordTest, ALookMarksACopyTheHostMadeBeforeTheMark) {
  // The host copied the index before the mark and renamed the copy over it
  // before the status byte: the look before the raise finds the copy, and
  // mark and status byte go into it.
  const std::string before = WriteIndexWithStatus(0);
  const IndexRecord decided = Decided(2);
  Files files(fs_);
  IndexFile index(files, kIndex);
  TurnHolds holds(index);
  const std::optional<size_t> which = holds.Mark(2, decided);
  ASSERT_TRUE(which);
  ReplaceIndexWith(before);
  holds.Look();
  EXPECT_TRUE(holds.Raise(*which));
  files.CloseAll();
  std::string expected = before;
  SetByte(expected, 2, kStatusOffset, 1);
  SetByte(expected, 2, kHoldMarkOffset, static_cast<char>(139));
  EXPECT_EQ(ReadFile(kIndex), expected);
}

TEST_F(HoldRecordTest, ARecordThatLostItsMarkGetsItBackBeforeItsStatusByte) {
  // The host wrote its own image of the record back between the mark and
  // the raise (the mark gone, the status as it was): the mark is written
  // again and made durable, then the status byte.
  const std::string before = WriteIndexWithStatus(0);
  const IndexRecord decided = Decided(2);
  FaultyFileSystem faulty(fs_);
  std::vector<std::string> calls;
  Files files(faulty);
  IndexFile index(files, kIndex);
  std::optional<MarkedRecord> marked = MarkRecord(index, 2, decided);
  ASSERT_TRUE(marked);
  WriteFile(kIndex, before);
  faulty.SetObserver([&](const FsCall& call) {
    const bool sized = call.op == FsOp::kRead || call.op == FsOp::kWrite;
    calls.push_back(std::string(FsOpName(call.op)) + (sized ? " " + std::to_string(call.size) : std::string()));
  });
  EXPECT_TRUE(RaiseStatus(index, *marked));
  files.CloseAll();
  EXPECT_EQ(calls, (std::vector<std::string>{"read 272", "write 272", "sync", "read 272", "write 1", "close"}));
  std::string expected = before;
  SetByte(expected, 2, kStatusOffset, 1);
  SetByte(expected, 2, kHoldMarkOffset, static_cast<char>(139));
  EXPECT_EQ(ReadFile(kIndex), expected);
}

TEST_F(HoldRecordTest, HoldsWrittenIntoAReplacedIndexAreFoundAgain) {
  struct Case {
    const char* name;
    bool third_raised;  // the hold of record 3 is raised before the copy is renamed in
    bool copy_holds_another_message;  // in record 3
    int error;
  };
  const Case kCases[] = {
      {"holds raised", true, false, 0},
      {"a hold not raised yet", false, false, 0},
      {"another message in a held record", true, true, kInputPastEnd},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    const std::string before = WriteIndexWithStatus(0);
    std::string copy = before;
    if (row.copy_holds_another_message) SetByte(copy, 3, kMessageNumberOffset, 13);
    Files files(fs_);
    IndexFile index(files, kIndex);
    TurnHolds holds(index);
    const IndexRecord second = Decided(2);
    const IndexRecord third = Decided(3);
    const std::optional<size_t> a = holds.Mark(2, second);
    const std::optional<size_t> b = holds.Mark(3, third);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(holds.Raise(*a));
    if (row.third_raised) {
      EXPECT_TRUE(holds.Raise(*b));
    }
    // The host's copy, made before any of the holds, renamed in now.
    ReplaceIndexWith(copy);
    const int error = ErrorOf([&] {
      holds.Look();
      if (!row.third_raised) {
        EXPECT_TRUE(holds.Raise(*b));
      }
    });
    EXPECT_EQ(error, row.error);
    files.CloseAll();
    std::string expected = copy;
    if (error == 0) {
      for (const uint64_t r : {2, 3}) {
        SetByte(expected, r, kStatusOffset, 1);
        SetByte(expected, r, kHoldMarkOffset, static_cast<char>(139));
      }
    } else {
      // Record 2, found again before record 3, has its mark again; its
      // status byte waits for the mark to be durable, which it never is.
      SetByte(expected, 2, kHoldMarkOffset, static_cast<char>(139));
    }
    EXPECT_EQ(ReadFile(kIndex), expected);
  }
}

TEST_F(HoldRecordTest, RecordTheFileNoLongerHoldsWholeIsInputPastEnd) {
  // The host cut the index short after the scan read the record; its status
  // byte, where still present, is even, so only the length stops the hold.
  // Writing the record would put bytes the host never wrote past its end.
  struct Case {
    const char* name;
    size_t kept_bytes;
    uint64_t record;
  };
  const Case kCases[] = {
      {"partial record", kRecordSize + 100, 2},
      {"all but its last byte", 2 * kRecordSize - 1, 2},
      {"record past the end", 2 * kRecordSize, 3},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    const std::string whole = WriteIndexWithStatus(0);
    const IndexRecord decided = Decided(row.record);
    const std::string before = whole.substr(0, row.kept_bytes);
    WriteFile(kIndex, before);
    Files files(fs_);
    IndexFile index(files, kIndex);
    EXPECT_EQ(ErrorOf([&] { MarkRecord(index, row.record, decided); }), kInputPastEnd);
    files.CloseAll();
    EXPECT_EQ(ReadFile(kIndex), before);
  }
}

TEST_F(HoldRecordTest, ReadOnlyIndexIsAccessError) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write a read-only file";
  const std::string before = WriteIndexWithStatus(0);
  std::filesystem::permissions(dir() + "/" + kIndex, std::filesystem::perms::owner_read);
  EXPECT_EQ(ErrorOf([&] { Hold(2); }), kPathFileAccessError);
  EXPECT_EQ(ReadFile(kIndex), before);
}

}  // namespace
}  // namespace tarvex
