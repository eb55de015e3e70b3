// Tests for marking a message held in the index file: the record read afresh
// gets the hold mark 139 with its old status byte, then the status byte
// raised, and nothing else of the file changes; a record the scan would now
// pass over is left as it is.

#include "hold/hold_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/files.h"
#include "index/index_file.h"
#include "index/index_record.h"
#include "platform/posix_platform.h"
#include "rules/run_error.h"
#include "testing/error_of.h"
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

  // Both steps, or only the first with `raise` false.
  bool Hold(uint64_t r, bool raise = true) {
    Files files(fs_);
    IndexFile index(files, kIndex);
    const std::optional<MarkedRecord> marked = MarkRecord(index, r);
    if (marked && raise) RaiseStatus(index, *marked);
    files.CloseAll();
    return marked.has_value();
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
  // The record is read afresh, so bytes the host rewrote after the scan read
  // the record are written back as the host left them.
  std::string bytes = WriteIndexWithStatus(0);
  const RecordImage changed = BuildRecord({.number = 11, .status = 4, .sender = "K1ABC", .title = "edited"});
  bytes.replace(kRecordSize, kRecordSize, changed.data(), kRecordSize);
  WriteFile(kIndex, bytes);
  EXPECT_TRUE(Hold(2));
  bytes[kRecordSize + kStatusOffset] = 5;
  bytes[kRecordSize + kHoldMarkOffset] = static_cast<char>(139);
  EXPECT_EQ(ReadFile(kIndex), bytes);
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
    const std::string before = WriteIndexWithStatus(0).substr(0, row.kept_bytes);
    WriteFile(kIndex, before);
    EXPECT_EQ(ErrorOf([&] { Hold(row.record); }), kInputPastEnd);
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
