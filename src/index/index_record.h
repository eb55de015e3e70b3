// A record of the host's message index: 272 bytes, of which the program
// interprets the message number, the status byte, four length-prefixed text
// fields and the hold mark. Every other byte is the host's and goes back as
// it was read. Pure; covered by index_record_test.cc.
#ifndef TARVEX_INDEX_INDEX_RECORD_H_
#define TARVEX_INDEX_INDEX_RECORD_H_

#include <array>
#include <cstdint>
#include <string>

namespace tarvex {

// Record layout (byte offsets):
//   0 message number (u16, LSB first)   3 status   9/10 to-call (len, 6)
//   16/17 at-BBS (len, 10)   60/61 sender (len, 6)   142 hold mark
//   143/144 title (len, 128); everything else is the host's.
constexpr size_t kRecordSize = 272;
constexpr size_t kMessageNumberOffset = 0;
constexpr size_t kStatusOffset = 3;
constexpr size_t kHoldMarkOffset = 142;

// A text field: its length byte, then an area of `width` bytes.
struct TextFieldLayout {
  size_t length_offset;
  size_t width;
};
constexpr TextFieldLayout kToCallField{9, 6};
constexpr TextFieldLayout kAtBbsField{16, 10};
constexpr TextFieldLayout kSenderField{60, 6};
constexpr TextFieldLayout kTitleField{143, 128};

constexpr uint8_t kHoldMark = 139;
constexpr uint8_t kHighestExaminedStatus = 33;
// A record whose status byte is above 33 is passed over by the walk, and
// never held.
inline bool IsExaminedStatus(uint8_t status) { return status <= kHighestExaminedStatus; }
// The highest status byte a message may be held from: an even one the walk
// examines (an odd one says held already).
constexpr uint8_t kHighestHoldableStatus = 32;

using RecordImage = std::array<char, kRecordSize>;

struct IndexRecord {
  uint16_t message_number = 0;
  uint8_t status = 0;
  std::string to_call;  // as stored: no folding, no trimming
  std::string at_bbs;
  std::string sender;
  std::string title;
};

// Decodes into `record`, whose texts keep their storage from one record to
// the next.
void DecodeRecordInto(const RecordImage& image, IndexRecord* record);

// Decimal digits, no sign or blank: "0", "65535".
std::string MessageNumberText(uint16_t number);

// The holding changes: status + 1 (low 8 bits), hold mark 139.
void ApplyHold(RecordImage& image);

}  // namespace tarvex

#endif  // TARVEX_INDEX_INDEX_RECORD_H_
