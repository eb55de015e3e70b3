/*
 * Writes a document with JsonWriter and reads it back with ParseJson, then checks that ParseJson
 * refuses malformed texts. The first test proves little unless the reader is strict, which is what
 * the second one checks.
 */
#include "cli/json.h"

#include <gtest/gtest.h>

#include "testing/json_value.h"

namespace tarvex {
namespace {

TEST(JsonWriterTest, WritesADocumentThatReadsBackWithEveryByteOfItsTexts) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  JsonWriter json;
  json.BeginObject().Key("bytes").String(all_bytes).Key("list").Strings({"a", "", "\"q\""});
  // 0.5 and 1e7 are exact in single precision, so they can be compared with doubles below.
  json.Key("n").Int(-12).Key("x").Number(0.5f).Key("big").Number(1e7f).Key("yes").Bool(true).Key("none").Null();
  json.Key("empty").BeginObject().EndObject().Key("nested").BeginArray().BeginArray().EndArray().EndArray();
  json.EndObject();
  const std::string text = json.Text();
  for (const char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E)) << "plain ASCII";
  const std::optional<JsonValue> doc = ParseJson(text);
  ASSERT_TRUE(doc) << text;
  EXPECT_EQ((*doc)["bytes"].text, all_bytes);
  ASSERT_EQ((*doc)["list"].items.size(), 3u);
  EXPECT_EQ((*doc)["list"].items[2].text, "\"q\"");
  EXPECT_EQ((*doc)["n"].number, -12);
  EXPECT_EQ((*doc)["x"].number, 0.5);
  EXPECT_EQ((*doc)["big"].number, 1e7);
  EXPECT_TRUE((*doc)["yes"].boolean);
  EXPECT_EQ((*doc)["none"].kind, JsonValue::kNull);
  EXPECT_EQ((*doc)["nested"].items.size(), 1u);
}

TEST(JsonReaderTest, RefusesWhatIsNotJson) {
  // Among them are a trailing comma, a leading zero, a raw control byte inside a string and text
  // after the end.
  for (const char* bad : {"", "{", "{\"a\":1,}", "[1 2]", "'a'", "{\"a\" 1}", "01", "1.", "\"\x01\"", "nul", "[]x"}) {
    EXPECT_FALSE(ParseJson(bad)) << bad;
  }
}

}  // namespace
}  // namespace tarvex
