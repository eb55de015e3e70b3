// Tests for decoding a message index record: the unsigned message number and
// its text, the length-prefixed text fields cut to their areas, and the two
// bytes that holding changes.

#include "index/index_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "testing/test_platform.h"

namespace tarvex {
namespace {

// Decoded into a record that holds longer texts from an earlier one, as the
// scan's reused record does: a field that keeps a byte of them shows.
IndexRecord Decoded(const RecordImage& image) {
  IndexRecord record{1, 1, std::string(20, '#'), std::string(20, '#'), std::string(20, '#'), std::string(200, '#')};
  DecodeRecordInto(image, &record);
  return record;
}

TEST(IndexRecordTest, DecodesMessageNumberAsUnsigned) {
  struct Case {
    uint8_t low;
    uint8_t high;
    uint16_t number;
    const char* text;
  };
  const Case kCases[] = {
      {0x00, 0x00, 0, "0"},         {0x01, 0x00, 1, "1"},         {0x00, 0x01, 256, "256"},
      {0xD2, 0x04, 1234, "1234"},   {0xFF, 0x7F, 32767, "32767"}, {0x00, 0x80, 32768, "32768"},
      {0xFF, 0xFF, 65535, "65535"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.text);
    RecordImage image = BuildRecord({});
    image[0] = static_cast<char>(row.low);
    image[1] = static_cast<char>(row.high);
    const IndexRecord record = Decoded(image);
    EXPECT_EQ(record.message_number, row.number);
    EXPECT_EQ(MessageNumberText(record.message_number), row.text);
  }
}

TEST(IndexRecordTest, TextFieldIsTheFirstLengthBytesOfItsArea) {
  struct Field {
    const char* name;
    size_t length_offset;
    size_t width;
    std::string IndexRecord::*value;
  };
  const Field kFields[] = {
      {"to-call", 9, 6, &IndexRecord::to_call},
      {"at-BBS", 16, 10, &IndexRecord::at_bbs},
      {"sender", 60, 6, &IndexRecord::sender},
      {"title", 143, 128, &IndexRecord::title},
  };
  for (const Field& field : kFields) {
    // Every byte differs from its neighbours, so a field taking a byte from
    // the next field shows.
    RecordImage base;
    for (size_t i = 0; i < kRecordSize; ++i) base[i] = static_cast<char>(i * 7 + 1);
    const std::string area(base.data() + field.length_offset + 1, field.width);
    for (const size_t length : {size_t{0}, size_t{1}, field.width - 1, field.width, field.width + 1, size_t{255}}) {
      SCOPED_TRACE(testing::Message() << field.name << " length " << length);
      RecordImage image = base;
      image[field.length_offset] = static_cast<char>(length);
      EXPECT_EQ(Decoded(image).*field.value, area.substr(0, std::min(length, field.width)));
    }
  }
}

TEST(IndexRecordTest, TakesFieldsAsStored) {
  RecordImage image = BuildRecord({.status = 255,
                                   .to_call = "w1aw ",
                                   .at_bbs = "NA\xE9",
                                   .sender = "k1abc",
                                   .title = "  for Sale: \x01\xFF radio  "});
  image[9] = 9;  // past the to-call area: the whole area, not the at-BBS length byte
  const IndexRecord record = Decoded(image);
  EXPECT_EQ(record.status, 255);
  EXPECT_EQ(record.to_call, std::string("w1aw \0", 6));
  EXPECT_EQ(record.at_bbs, "NA\xE9");
  EXPECT_EQ(record.sender, "k1abc");
  EXPECT_EQ(record.title, "  for Sale: \x01\xFF radio  ");
}

TEST(IndexRecordTest, HoldingChangesOnlyStatusAndHoldMark) {
  struct Case {
    uint8_t status;
    uint8_t mark_before;
    uint8_t status_after;
  };
  const Case kCases[] = {
      {0, 0, 1}, {32, 139, 33}, {2, 255, 3}, {255, 0x8B, 0},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(testing::Message() << "status " << int{row.status});
    RecordImage image = BuildRecord({.number = 1234, .status = row.status, .title = "t"});
    image[kHoldMarkOffset] = static_cast<char>(row.mark_before);
    const RecordImage before = image;
    ApplyHold(image);
    EXPECT_EQ(static_cast<uint8_t>(image[kStatusOffset]), row.status_after);
    EXPECT_EQ(static_cast<uint8_t>(image[kHoldMarkOffset]), 139);
    for (size_t i = 0; i < kRecordSize; ++i) {
      if (i == kStatusOffset || i == kHoldMarkOffset) continue;
      EXPECT_EQ(image[i], before[i]) << "offset " << i;
    }
  }
}

}  // namespace
}  // namespace tarvex
