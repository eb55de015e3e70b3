/*
 * Parses one JSON document by recursive descent and keeps the reason for a failure. Value skips
 * blanks, picks a method by the next byte without consuming it, and passes its depth to Object and
 * Array, which call it again one level deeper. The methods share pos_, the next unread byte;
 * String, Array and Object expect it on their opening character. Fail records the message and
 * returns false, which passes up to ParseJson, where the tree is dropped.
 */
#include "testing/json_value.h"

#include <cstdlib>

namespace tarvex {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  bool Document(JsonValue* out) {
    if (!Value(out, 0)) return false;
    Blanks();
    return pos_ == s_.size() || Fail("text after the value");
  }
  std::string error;

 private:
  // The position counts from 0 and is where reading stopped: [1 2] gives "expected , or ] at byte
  // 3". An earlier message is kept.
  bool Fail(const std::string& what) {
    if (error.empty()) error = what + " at byte " + std::to_string(pos_);
    return false;
  }
  void Blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  bool Literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return Fail("bad literal");
    pos_ += word.size();
    return true;
  }

  bool Value(JsonValue* out, int depth) {
    // The outermost value has depth 0, so 65 nested levels pass and the 66th fails, which bounds
    // the recursion.
    if (depth > 64) return Fail("nested too deep");
    Blanks();
    if (pos_ >= s_.size()) return Fail("end of text");
    const char c = s_[pos_];
    if (c == '{') return Object(out, depth);
    if (c == '[') return Array(out, depth);
    if (c == '"') {
      out->kind = JsonValue::kString;
      return String(&out->text);
    }
    if (c == 't' || c == 'f') {
      out->kind = JsonValue::kBool;
      out->boolean = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') return Literal("null");
    // Whatever starts no other kind lands here, so the ] in [1,] is reported as a bad number.
    return Number(out);
  }

  bool Number(JsonValue* out) {
    const size_t start = pos_;
    auto digits = [&] {
      const size_t from = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ > from;
    };
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    // After a leading zero no more digits are read, so the document 01 fails with text after the
    // value.
    if (pos_ < s_.size() && s_[pos_] == '0') {
      ++pos_;
    } else if (!digits()) {
      return Fail("bad number");
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digits()) return Fail("bad fraction");
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digits()) return Fail("bad exponent");
    }
    out->kind = JsonValue::kNumber;
    // strtod needs a terminated string, hence the copy.
    out->number = std::strtod(std::string(s_.substr(start, pos_ - start)).c_str(), nullptr);
    return true;
  }

  bool String(std::string* out) {
    ++pos_;  // the opening quote
    while (pos_ < s_.size()) {
      // Unsigned, so that bytes from 0x80 up cannot turn negative and fail the control byte test.
      const auto c = static_cast<unsigned char>(s_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return Fail("control byte in a string");
      if (c != '\\') {
        out->push_back(static_cast<char>(c));
        continue;
      }
      // A lone backslash at the end leaves the loop and is reported as an unclosed string.
      if (pos_ >= s_.size()) break;
      const char e = s_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/': out->push_back(e); break;
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'u': {
          if (pos_ + 4 > s_.size()) return Fail("short \\u escape");
          const std::string hex(s_.substr(pos_, 4));
          char* end = nullptr;
          const long code = std::strtol(hex.c_str(), &end, 16);
          if (end != hex.c_str() + 4) return Fail("bad \\u escape");
          if (code > 0xFF) return Fail("a \\u escape above 00ff is no byte");
          out->push_back(static_cast<char>(code));
          pos_ += 4;
          break;
        }
        default: return Fail("bad escape");
      }
    }
    return Fail("unclosed string");
  }

  bool Array(JsonValue* out, int depth) {
    out->kind = JsonValue::kArray;
    ++pos_;
    Blanks();
    if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
    while (true) {
      out->items.emplace_back();
      // Parsed in place: nested arrays grow their own items, so this pointer stays valid.
      if (!Value(&out->items.back(), depth + 1)) return false;
      Blanks();
      if (pos_ < s_.size() && s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
      return Fail("expected , or ]");
    }
  }

  bool Object(JsonValue* out, int depth) {
    out->kind = JsonValue::kObject;
    ++pos_;
    Blanks();
    if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
    while (true) {
      Blanks();
      if (pos_ >= s_.size() || s_[pos_] != '"') return Fail("expected a key");
      std::string key;
      if (!String(&key)) return false;
      // Must come before members[key] below, which creates the entry; a repeat would be parsed
      // into the value already there.
      if (out->members.count(key) > 0) return Fail("key " + key + " given twice");
      Blanks();
      if (pos_ >= s_.size() || s_[pos_] != ':') return Fail("expected :");
      ++pos_;
      if (!Value(&out->members[key], depth + 1)) return false;
      Blanks();
      if (pos_ < s_.size() && s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
      return Fail("expected , or }");
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
  // Static, so the returned reference stays valid after the call.
  static const JsonValue kNullValue;
  if (kind != kObject) return kNullValue;
  const auto it = members.find(key);
  return it == members.end() ? kNullValue : it->second;
}

std::optional<JsonValue> ParseJson(std::string_view document, std::string* error) {
  Parser parser(document);
  JsonValue value;
  if (parser.Document(&value)) return value;
  // Written only on failure; on success the caller's string keeps what it held.
  if (error != nullptr) *error = parser.error;
  return std::nullopt;
}

}  // namespace tarvex
