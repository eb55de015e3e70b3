/*
 * Builds a JSON document by appending to one string. The methods that write a value or a key call
 * BeforeValue first, which uses a stack with one flag per open object or array to decide on the
 * comma. Callers must close what they open and follow each Key with a value, because the order of
 * calls is not checked.
 */
#include "cli/json.h"

#include <charconv>
#include <cmath>

namespace tarvex {

std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b > 0x7E) {
      out += "\\u00";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

void JsonWriter::BeforeValue() {
  // Key has already placed the comma, so the value after it only clears the flag.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_member_.empty()) {
    if (has_member_.back()) out_.push_back(',');
    has_member_.back() = true;
  }
}

JsonWriter& JsonWriter::BeginObject() {
  // Must run before the push, since it marks this object as a member of its parent.
  BeforeValue();
  out_.push_back('{');
  has_member_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  out_.push_back('}');
  has_member_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  has_member_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  out_.push_back(']');
  has_member_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  out_ += JsonString(name) + ":";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  out_ += JsonString(text);
  return *this;
}

JsonWriter& JsonWriter::Int(int64_t n) {
  BeforeValue();
  out_ += std::to_string(n);
  return *this;
}

JsonWriter& JsonWriter::Number(float value) {
  // JSON has no NaN or infinity. Null calls BeforeValue itself, so this return comes first.
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars writes no terminating zero, so the end comes from result.ptr.
  out_.append(buf, result.ptr);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool b) {
  BeforeValue();
  out_ += b ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::Strings(const std::vector<std::string>& texts) {
  BeginArray();
  for (const std::string& t : texts) String(t);
  return EndArray();
}

void WriteFailure(ConsoleSink& console, bool json, std::string_view mode, int status, std::string_view error) {
  if (!json) {
    console.WriteError("tarvex: " + std::string(error) + "\n");
    return;
  }
  JsonWriter doc;
  doc.BeginObject().Key("mode");
  mode.empty() ? doc.Null() : doc.String(mode);
  doc.Key("status").Int(status).Key("error").String(error).EndObject();
  console.Write(doc.Text());
}

}  // namespace tarvex
