/*
 * Decodes the raw bytes of an index record and makes the two byte changes of a hold. Decoding
 * copies out of the image while ApplyHold changes the image itself, so an IndexRecord decoded
 * earlier keeps its old status.
 */
#include "index/index_record.h"

namespace tarvex {
namespace {

// Plain char may be signed: without the cast, a length byte of FFh could turn into a huge size_t.
uint8_t ByteAt(const RecordImage& image, size_t offset) { return static_cast<uint8_t>(image[offset]); }

// A length byte beyond the area's width gives the whole area.
void Field(const RecordImage& image, TextFieldLayout field, std::string* value) {
  size_t length = ByteAt(image, field.length_offset);
  if (length > field.width) length = field.width;
  value->assign(image.data() + field.length_offset + 1, length);
}

}  // namespace

void DecodeRecordInto(const RecordImage& image, IndexRecord* r) {
  r->message_number =
      static_cast<uint16_t>(ByteAt(image, kMessageNumberOffset) | (ByteAt(image, kMessageNumberOffset + 1) << 8));
  r->status = ByteAt(image, kStatusOffset);
  Field(image, kToCallField, &r->to_call);
  Field(image, kAtBbsField, &r->at_bbs);
  Field(image, kSenderField, &r->sender);
  Field(image, kTitleField, &r->title);
}

std::string MessageNumberText(uint16_t number) { return std::to_string(number); }

void ApplyHold(RecordImage& image) {
  image[kStatusOffset] = static_cast<char>(static_cast<uint8_t>(ByteAt(image, kStatusOffset) + 1));
  image[kHoldMarkOffset] = static_cast<char>(kHoldMark);
}

}  // namespace tarvex
