// A small JSON reader for tests: parses one document strictly (RFC 8259: no
// trailing commas, no comments, nothing after the value) into a tree, so
// that a test can both check that the program's JSON parses and read facts
// out of it. \uXXXX escapes below 256 become that byte, as the program writes
// byte strings.
#ifndef TARVEX_TESTING_JSON_VALUE_H_
#define TARVEX_TESTING_JSON_VALUE_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

struct JsonValue {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // The member `key` of an object; a null value when it is absent, so that
  // lookups chain.
  const JsonValue& operator[](const std::string& key) const;
  const JsonValue& operator[](size_t i) const { return items.at(i); }
  bool IsNull() const { return kind == kNull; }
  bool Has(const std::string& key) const { return kind == kObject && members.count(key) > 0; }
};

// Nothing when `document` is not exactly one JSON value; `error` then says
// where.
std::optional<JsonValue> ParseJson(std::string_view document, std::string* error = nullptr);

}  // namespace tarvex

#endif  // TARVEX_TESTING_JSON_VALUE_H_
