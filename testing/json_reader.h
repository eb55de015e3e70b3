// A small strict JSON reader for the tests of the --json documents: it
// accepts exactly the JSON grammar (objects, arrays, strings with their
// escapes, numbers, true, false, null) and gives a tree to compare facts
// with. \u escapes above 00FF are refused: the program writes bytes only.
#ifndef TARVEX_TESTING_JSON_READER_H_
#define TARVEX_TESTING_JSON_READER_H_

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

  // The member `key` of an object; a null value when there is none.
  const JsonValue& operator[](const std::string& key) const;
};

// The document, or nothing when `text` is not one JSON value (surrounding
// blanks and line ends allowed).
std::optional<JsonValue> ReadJson(std::string_view text);

}  // namespace tarvex

#endif  // TARVEX_TESTING_JSON_READER_H_
