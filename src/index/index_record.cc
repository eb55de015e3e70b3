#include "index/index_record.h"

namespace tarvex {
namespace {

uint8_t ByteAt(const RecordImage& image, size_t offset) { return static_cast<uint8_t>(image[offset]); }

// A length byte beyond the area's width gives the whole area.
void Field(const RecordImage& image, size_t length_offset, size_t width, std::string* value) {
  size_t length = ByteAt(image, length_offset);
  if (length > width) length = width;
  value->assign(image.data() + length_offset + 1, length);
}

}  // namespace

void DecodeRecordInto(const RecordImage& image, IndexRecord* r) {
  r->message_number = static_cast<uint16_t>(ByteAt(image, 0) | (ByteAt(image, 1) << 8));
  r->status = ByteAt(image, kStatusOffset);
  Field(image, 9, 6, &r->to_call);
  Field(image, 16, 10, &r->at_bbs);
  Field(image, 60, 6, &r->sender);
  Field(image, 143, 128, &r->title);
}

std::string MessageNumberText(uint16_t number) { return std::to_string(number); }

void ApplyHold(RecordImage& image) {
  image[kStatusOffset] = static_cast<char>(static_cast<uint8_t>(ByteAt(image, kStatusOffset) + 1));
  image[kHoldMarkOffset] = static_cast<char>(kHoldMark);
}

}  // namespace tarvex
