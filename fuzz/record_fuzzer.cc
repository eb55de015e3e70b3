// The index record codec: any 272 bytes decode, text fields stay within
// their areas, and holding changes the status byte and the hold mark only.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "index/index_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tarvex::fuzz::Check;
  // Starts as zeros, so an input shorter than the record leaves a defined tail; bytes beyond the
  // record's size are ignored.
  tarvex::RecordImage image{};
  std::memcpy(image.data(), data, size < image.size() ? size : image.size());
  // Into a record holding longer texts, as the scan reuses one.
  tarvex::IndexRecord record{
      1, 1, std::string(20, '#'), std::string(20, '#'), std::string(20, '#'), std::string(200, '#')};
  tarvex::DecodeRecordInto(image, &record);
  // The length a decoded text field must have: its stored length byte, capped at the field's
  // width. With 200 at offset 9 and a width of 6 the answer is 6; with 4 there it is 4.
  auto length = [&image](size_t offset, size_t width) {
    const size_t n = static_cast<uint8_t>(image[offset]);
    return n > width ? width : n;
  };
  Check(record.to_call.size() == length(9, 6), "to-call length");
  Check(record.at_bbs.size() == length(16, 10), "at-BBS length");
  Check(record.sender.size() == length(60, 6), "sender length");
  Check(record.title.size() == length(143, 128), "title length");
  Check(std::memcmp(record.title.data(), image.data() + 144, record.title.size()) == 0, "title as stored");
  // Bytes 0x34 0x12 make 0x1234, which is 4660; the casts take each byte as 0 to 255.
  Check(record.message_number == (static_cast<uint8_t>(image[0]) | static_cast<uint8_t>(image[1]) << 8),
        "message number, low byte first");
  Check(tarvex::MessageNumberText(record.message_number) == std::to_string(record.message_number),
        "message number text");
  tarvex::RecordImage held = image;
  tarvex::ApplyHold(held);
  for (size_t i = 0; i < image.size(); ++i) {
    if (i == tarvex::kStatusOffset) {
      // The sum is cast back to one byte, so a status of 255 is expected to become 0.
      Check(static_cast<uint8_t>(held[i]) == static_cast<uint8_t>(static_cast<uint8_t>(image[i]) + 1),
            "status plus one");
    } else if (i == tarvex::kHoldMarkOffset) {
      Check(static_cast<uint8_t>(held[i]) == tarvex::kHoldMark, "hold mark 139");
    } else {
      Check(held[i] == image[i], "holding changes nothing else");
    }
  }
  return 0;
}
