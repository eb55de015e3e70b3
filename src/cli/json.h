// A JSON document written as it is built, for the sysop's modes' --json.
// Texts are the program's byte strings: bytes outside printable ASCII are
// written as \u00XX escapes (a byte is the code point of the same number),
// so the document is plain ASCII and valid whatever the files hold. Covered
// by json_test.cc.
#ifndef TARVEX_CLI_JSON_H_
#define TARVEX_CLI_JSON_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarvex {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member of the object being written.
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view text);
  JsonWriter& Int(int64_t n);
  // The shortest form that reads back as the same single-precision value.
  JsonWriter& Number(float value);
  JsonWriter& Bool(bool b);
  JsonWriter& Null();
  JsonWriter& Strings(const std::vector<std::string>& texts);

  // The document, ending in a line end.
  std::string Text() const { return out_ + "\n"; }

 private:
  void BeforeValue();

  std::string out_;
  // Per open object or array: whether a member has been written.
  std::vector<bool> has_member_;
  bool after_key_ = false;
};

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

// How a sysop's mode tells that it failed: with --json (`json`), one
// document on standard output of its mode ("explain"; empty for null when
// none was chosen), its exit status and what went wrong; else the line
// "tarvex: " + `error` on standard error.
void WriteFailure(ConsoleSink& console, bool json, std::string_view mode, int status, std::string_view error);

}  // namespace tarvex

#endif  // TARVEX_CLI_JSON_H_
