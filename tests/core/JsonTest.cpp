/*
 * Checks the Json wrapper around nlohmann ordered_json from both sides. encode writes compact text
 * in the order fields were set, escapes quotes, backslashes and control characters, and replaces
 * bytes that are not UTF-8 instead of throwing. decode keeps field order, so decoding and then
 * encoding gives the same text back. A key repeated in an object keeps its first place and takes
 * its last value. Malformed text, including nesting deeper than 512 levels, raises
 * nlohmann::ordered_json::parse_error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/serializer/object/Json.h"

namespace karvel::common::serializer::object {
namespace {

TEST(JsonTest, EncodeIsCompactAndKeepsFieldOrder) {
    const Json json;
    JsonValue create;
    create["startingAs"] = 1;
    EXPECT_EQ(json.encode(create), "{\"startingAs\":1}");
    // There are no blanks at all: one brace, twelve characters of quoted key, the colon, one digit
    // and the closing brace make 16.
    EXPECT_EQ(json.encode(create).size(), 16u);

    JsonValue move;
    move["player"] = "P";
    move["move"]["to"] = {{"x", 4}, {"y", 2}};
    // "from" is set after "to", and the expected text keeps that order rather than sorting the
    // keys.
    move["move"]["from"] = {{"x", 2}, {"y", 2}};
    EXPECT_EQ(json.encode(move),
              R"({"player":"P","move":{"to":{"x":4,"y":2},"from":{"x":2,"y":2}}})");
}

TEST(JsonTest, EncodeEscapesTexts) {
    const Json json;
    struct Case {
        std::string text;
        std::string encoded;
    };
    const std::vector<Case> cases{
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
        {"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""},  // UTF-8 kept as is
        {"/<>\x7f", "\"/<>\x7f\""},
        {"bad \xff byte", "\"bad \xef\xbf\xbd byte\""},  // not UTF-8: replaced, never thrown
    };
    for (const Case& c : cases) {
        const std::string encoded = json.encode(JsonValue(c.text));
        EXPECT_EQ(encoded, c.encoded);
        // Whatever encode writes must decode again without an exception, even after a replaced
        // byte.
        EXPECT_NO_THROW((void)json.decode(encoded)) << encoded;
    }
}

TEST(JsonTest, DecodeGivesRecordsInFieldOrder) {
    const Json json;
    const JsonValue game = json.decode(
        R"({"state":1,"currentPlayer":2,"board":"0011","canPass":false,"extra":[1,2.5,null]})");
    EXPECT_EQ(game["state"], 1);
    EXPECT_EQ(game["board"], "0011");
    EXPECT_EQ(game["canPass"], false);
    EXPECT_EQ(
        json.encode(game),
        R"({"state":1,"currentPlayer":2,"board":"0011","canPass":false,"extra":[1,2.5,null]})");
}

TEST(JsonTest, DecodedValuesEncodeBackUnchanged) {
    const Json json;
    std::string many = "{";
    // The keys run from k5000 down to k1. Sorted order would begin with k1, so any reordering
    // breaks the round trip below.
    for (int i = 5000; i > 0; --i) {  // keys out of sorted order, so order loss would show
        many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + (i > 1 ? "," : "}");
    }
    const std::vector<std::string> texts{
        many,
        R"({"b":{"z":[{"y":1,"x":2},[],{}],"a":null},"a":[true,false,-1,1.5,"s"]})",
        R"([{"a":1},{"a":2,"b":{"a":3}}])",
        R"("just a text")",
        "18446744073709551615",
        "{}",
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(json.encode(json.decode(text)), text) << text.substr(0, 60);
    }
    // Lookup by key still works in the order-keeping object.
    EXPECT_EQ(json.decode(many)["k2500"], 2500);
}

// A key given twice keeps its first place and takes the later value, in every object.
TEST(JsonTest, RepeatedKeyKeepsItsPlaceAndTakesTheLastValue) {
    const Json json;
    EXPECT_EQ(json.encode(json.decode(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");
    // The second "o" replaces the whole first object, including the duplicates inside it.
    EXPECT_EQ(json.encode(json.decode(R"({"o":{"x":1,"x":{"y":1,"y":2}},"o":{"z":0}})")),
              R"({"o":{"z":0}})");
    EXPECT_EQ(json.encode(json.decode(R"([{"x":1,"x":2},{"x":3}])")), R"([{"x":2},{"x":3}])");
}

TEST(JsonTest, MalformedTextRaisesTheParseError) {
    const Json json;
    const std::vector<std::string> texts{
        "", "{", "{\"a\":}", "nul", "[1,]", "{\"a\":1}x", "\"\x01\"", std::string(100000, '[')};
    for (const std::string& text : texts) {
        // The size is printed instead of the text, which may be unprintable or 100000 characters
        // long.
        EXPECT_THROW((void)json.decode(text), nlohmann::ordered_json::parse_error) << text.size();
    }
}

TEST(JsonTest, NestingIsLimitedSoValuesCanBeWrittenBack) {
    const Json json;
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    const JsonValue deepest = json.decode(nested(512));
    EXPECT_EQ(json.encode(deepest), nested(512));
    // 512 levels decode and encode back. One more level raises the parse error, as does any deeper
    // text.
    EXPECT_THROW((void)json.decode(nested(513)), nlohmann::ordered_json::parse_error);
    EXPECT_THROW((void)json.decode(nested(1000000)), nlohmann::ordered_json::parse_error);
    // The depth counts the enclosing object too, so 600 array levels inside it are refused.
    EXPECT_THROW((void)json.decode("{\"a\":" + nested(600) + "}"),
                 nlohmann::ordered_json::parse_error);
}

}  // namespace
}  // namespace karvel::common::serializer::object
