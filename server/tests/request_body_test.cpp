/*
 * Feeds literal bodies to the parser that turns a request into its parameter values, and checks
 * the quoting that goes the other way. An object whose sole member is a _parameters array gives
 * one value per element, while any other valid JSON gives a single value. An empty body gives no
 * values, and malformed text gives no result at all, which callers have to test before they
 * dereference it.
 */
#include "server/request_body.h"

#include <gtest/gtest.h>

using velmor::server::body_values;
using velmor::server::json_quote;
using velmor::server::JsonValue;
using velmor::server::parse_json;

TEST(RequestBody, ClientBodyGivesItsStrings) {
    const auto v = body_values(R"({"_parameters":["ABC", "7", ""]})");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), 3u);
    EXPECT_EQ((*v)[0].text, "ABC");
    EXPECT_EQ((*v)[1].text, "7");
    EXPECT_EQ((*v)[2].kind, JsonValue::Kind::String);
    EXPECT_EQ((*v)[2].text, "");
}

TEST(RequestBody, EightBitBytesAndRawControlCharacters) {
    // The client sends Windows-1252 bytes and leaves lone CR, LF and tabs unescaped.
    const auto v = body_values("{\"_parameters\":[\"Calle \xd1u\xf1oa\n#5\r\tA\x80\"]}");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), 1u);
    // The bytes 0xd1 and 0xf1 become two UTF-8 bytes each, and 0x80, the euro sign in
    // Windows-1252, becomes three.
    EXPECT_EQ((*v)[0].text, "Calle \xc3\x91u\xc3\xb1oa\n#5\r\tA\xe2\x82\xac");
}

TEST(RequestBody, Escapes) {
    // A null text marks a literal that must be refused. A surrogate pair joins into one character,
    // and half a pair becomes U+FFFD.
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {R"("a\"b")", "a\"b"},
        {R"("a\\b")", "a\\b"},
        {R"("http:\/\/x")", "http://x"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00f1\u20AC")", "\xc3\xb1\xe2\x82\xac"},
        {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
        {R"("\ud83d")", "\xef\xbf\xbd"},
        // Escapes JSON does not know keep their backslash: a folder written as typed.
        {R"("C:\Datos\")", nullptr},
        {R"("C:\Datos")", "C:\\Datos"},
    };
    for (const auto& c : cases) {
        const auto v = parse_json(c.json);
        // In the refused folder the last backslash escapes the closing quote, so the string never
        // ends.
        if (c.text == nullptr) {
            EXPECT_FALSE(v) << c.json;
            continue;
        }
        ASSERT_TRUE(v) << c.json;
        EXPECT_EQ(v->text, c.text) << c.json;
    }
}

TEST(RequestBody, NotJson) {
    for (const char* body : {"hola", "{", "{\"_parameters\":[\"a\"]", "[1,]", "{\"a\" 1}", "\"abc",
                             "01x", "[\"a\"] x", "{\"_parameters\":[\"a\" \"b\"]}"}) {
        EXPECT_FALSE(body_values(body)) << body;
    }
}

TEST(RequestBody, OtherValuesAreOneElement) {
    const struct {
        const char* body;
        JsonValue::Kind kind;
    } cases[] = {
        {R"({"_parameters":"ABC"})", JsonValue::Kind::Object},
        {R"({"_parameters":["a"], "x":1})", JsonValue::Kind::Object},
        {R"({"otro":["a"]})", JsonValue::Kind::Object},
        {R"(["a", "b"])", JsonValue::Kind::Array},
        {R"("abc")", JsonValue::Kind::String},
        {"12.5e3", JsonValue::Kind::Number},
        {" true ", JsonValue::Kind::Bool},
        {"null", JsonValue::Kind::Null},
    };
    for (const auto& c : cases) {
        const auto v = body_values(c.body);
        ASSERT_TRUE(v) << c.body;
        ASSERT_EQ(v->size(), 1u) << c.body;
        EXPECT_EQ((*v)[0].kind, c.kind) << c.body;
    }
    // An empty body is not the same as the body null, which gives one value of kind Null.
    EXPECT_TRUE(body_values("")->empty());
}

TEST(RequestBody, ElementKinds) {
    const auto v = body_values(R"({"_parameters":[1, -2.5, true, false, null, [], {}]})");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), 7u);
    // Numbers and booleans keep their text as it was written.
    EXPECT_EQ((*v)[0].text, "1");
    EXPECT_EQ((*v)[1].text, "-2.5");
    EXPECT_EQ((*v)[2].text, "true");
    EXPECT_EQ((*v)[3].text, "false");
    EXPECT_EQ((*v)[4].kind, JsonValue::Kind::Null);
    EXPECT_EQ((*v)[5].kind, JsonValue::Kind::Array);
    EXPECT_EQ((*v)[6].kind, JsonValue::Kind::Object);
}

TEST(RequestBody, DeepNestingIsRefusedNotACrash) {
    // A parser that recursed without a limit would exhaust the stack here before it could report
    // the missing brackets.
    EXPECT_FALSE(parse_json(std::string(100000, '[')));
}

TEST(RequestBody, JsonQuoteRoundTrips) {
    const std::string text = "a\"b\\c\n\x01\xc3\xb1";
    EXPECT_EQ(json_quote(text), "\"a\\\"b\\\\c\\n\\u0001\xc3\xb1\"");
    EXPECT_EQ(parse_json(json_quote(text))->text, text);
}
