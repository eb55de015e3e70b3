// The tests' JSON reader: it must refuse what is not JSON, or the tests that
// the program's documents parse would pass on broken output.
#include "testing/json_value.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex {
namespace {

TEST(JsonValueTest, ReadsDocumentsAndRefusesWhatIsNotJson) {
  const std::string good[] = {
      "{}", "[]", "null", "0", "-1.5e+07", "\"a\\\"b\\\\c\\n\\u00e9\"",
      " {\"a\":[1,true,false,null,{\"b\":\"c\"}]}\n",
  };
  for (const std::string& doc : good) EXPECT_TRUE(ParseJson(doc)) << doc;
  const std::string bad[] = {
      "",           "{",          "{\"a\":1,}", "[1,]",        "{a:1}",        "'a'",
      "01",         "1.",         ".5",         "+1",          "inf",          "nan",
      "\"a\nb\"",   "\"\\x41\"",  "\"\\u0100\"", "{} {}",       "{\"a\":1 \"b\":2}", "{\"a\":1,\"a\":2}",
      "[1 2]",      "tru",        "\"open",
  };
  for (const std::string& doc : bad) EXPECT_FALSE(ParseJson(doc)) << doc;
}

TEST(JsonValueTest, GivesTheValuesBack) {
  const auto doc = ParseJson("{\"n\":42,\"s\":\"\\u00e9t\\u00e9\",\"a\":[{\"b\":true}],\"z\":null}");
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["n"].number, 42);
  EXPECT_EQ((*doc)["s"].text, "\xe9t\xe9");
  EXPECT_TRUE((*doc)["a"][0]["b"].boolean);
  EXPECT_TRUE((*doc)["z"].IsNull());
  EXPECT_TRUE((*doc).Has("z"));
  EXPECT_FALSE((*doc).Has("missing"));
  EXPECT_TRUE((*doc)["missing"]["deeper"].IsNull());
}

}  // namespace
}  // namespace tarvex
