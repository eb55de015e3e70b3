/*
 * Parses JSON by recursive descent: ReadJson hands the text to a Reader, whose Value looks at what
 * comes next and calls the method for that kind; Object and Array call Value again for what they
 * hold. They share pos_, the next unread byte, which only moves forward. A false from Value ends
 * the whole parse, and the half-built tree is discarded.
 */
#include "testing/json_reader.h"

#include <cstdlib>

namespace tarvex {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  bool Document(JsonValue* out) {
    Blanks();
    if (!Value(out)) return false;
    Blanks();
    return pos_ == s_.size();
  }

 private:
  void Blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t')) ++pos_;
  }
  bool Eat(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view w) {
    // At the end of the text substr gives an empty view, so the compare fails without reading past
    // it.
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  bool Value(JsonValue* v) {
    // Bounds the recursion: 65 values may be open inside one another, and the 66th is refused.
    // This return skips the decrement, which does no harm since the parse ends here.
    if (depth_++ > 64) return false;
    bool ok = false;
    if (Eat('{')) {
      ok = Object(v);
    } else if (Eat('[')) {
      ok = Array(v);
    } else if (Eat('"')) {
      v->kind = JsonValue::kString;
      ok = String(&v->text);
    } else if (Word("true") || Word("false")) {
      v->kind = JsonValue::kBool;
      // Both words end in e, so the last four bytes decide: "true" against "alse".
      v->boolean = s_[pos_ - 1] == 'e' && s_.substr(pos_ - 4, 4) == "true";
      ok = true;
    } else if (Word("null")) {
      ok = true;
    } else {
      ok = Number(v);
    }
    --depth_;
    return ok;
  }

  bool Object(JsonValue* v) {
    v->kind = JsonValue::kObject;
    Blanks();
    if (Eat('}')) return true;
    do {
      Blanks();
      std::string key;
      // A key must follow each comma, so {"a":1,} is refused.
      if (!Eat('"') || !String(&key)) return false;
      Blanks();
      if (!Eat(':')) return false;
      Blanks();
      if (!Value(&v->members[key])) return false;
      Blanks();
    } while (Eat(','));
    return Eat('}');
  }

  bool Array(JsonValue* v) {
    v->kind = JsonValue::kArray;
    Blanks();
    if (Eat(']')) return true;
    do {
      Blanks();
      v->items.emplace_back();
      if (!Value(&v->items.back())) return false;
      Blanks();
    } while (Eat(','));
    return Eat(']');
  }

  bool String(std::string* out) {
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (pos_ >= s_.size()) return false;
      const char e = s_[pos_++];
      // The two strings run in parallel: n is at index 5 in the first, and the second holds a line
      // feed there.
      const std::string_view simple = "\"\\/bfnrt";
      const std::string_view meant = "\"\\/\b\f\n\r\t";
      if (const size_t i = simple.find(e); i != std::string_view::npos) {
        out->push_back(meant[i]);
      } else if (e == 'u' && pos_ + 4 <= s_.size()) {
        const std::string hex(s_.substr(pos_, 4));
        char* end = nullptr;
        const long code = std::strtol(hex.c_str(), &end, 16);
        if (end != hex.c_str() + 4 || code > 0xFF) return false;
        out->push_back(static_cast<char>(code));
        pos_ += 4;
      } else {
        return false;
      }
    }
    return false;
  }

  bool Number(JsonValue* v) {
    const size_t start = pos_;
    Eat('-');
    // No digit may follow a leading zero: in 01 the 1 stays unread and the caller fails on it.
    if (Eat('0')) {
    } else if (!Digits()) {
      return false;
    }
    if (Eat('.') && !Digits()) return false;
    if (Eat('e') || Eat('E')) {
      if (!Eat('+')) Eat('-');
      if (!Digits()) return false;
    }
    v->kind = JsonValue::kNumber;
    // strtod needs a terminated string, which a view into the text is not.
    v->number = std::strtod(std::string(s_.substr(start, pos_ - start)).c_str(), nullptr);
    return true;
  }

  bool Digits() {
    const size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

  std::string_view s_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
  // Static, so the returned reference outlives the call.
  static const JsonValue kNone;
  const auto it = members.find(key);
  return it == members.end() ? kNone : it->second;
}

std::optional<JsonValue> ReadJson(std::string_view text) {
  JsonValue v;
  if (!Reader(text).Document(&v)) return std::nullopt;
  return v;
}

}  // namespace tarvex
