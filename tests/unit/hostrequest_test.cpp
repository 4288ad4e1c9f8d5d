// The host bridge's request decoding and answer text, without the engine.
#include "ui/hostrequest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using hostrequest::Decode;
using hostrequest::Kind;

namespace {

std::string Call(const std::string& args) { return R"({"name":"f","args":[)" + args + "]}"; }
std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t k = 0; k < n; ++k) out += s;
  return out;
}
// n arguments, each `arg`, comma-separated.
std::string Args(const std::string& arg, size_t n) {
  std::string out;
  for (size_t k = 0; k < n; ++k) out += (k ? "," : "") + arg;
  return out;
}

TEST(HostRequest, DecodesNamesAndTypedArguments) {
  const auto has = Decode("/has", R"( { "name" : "JsCallClient" } )");
  ASSERT_TRUE(has.request) << has.error;
  EXPECT_EQ(has.request->kind, Kind::kHas);
  EXPECT_EQ(has.request->name, "JsCallClient");

  const auto call = Decode("/call", Call(R"(["s","6"],["i",-42],["d",2.5],["d",3e9],["d","-0"],["d","NaN"],)"
                                         R"(["d","-Infinity"],["d",1e400],["b",true],["n"],["u"],["o"])"));
  ASSERT_TRUE(call.request) << call.error;
  EXPECT_EQ(call.request->kind, Kind::kCall);
  const std::vector<ScriptValue>& a = call.request->args;
  ASSERT_EQ(a.size(), 12u);
  EXPECT_EQ(a[0], ScriptValue(std::string("6")));
  EXPECT_EQ(a[1], ScriptValue(std::int32_t(-42)));
  EXPECT_EQ(a[2], ScriptValue(2.5));
  EXPECT_EQ(a[3], ScriptValue(3e9));
  ASSERT_TRUE(std::holds_alternative<double>(a[4]));
  EXPECT_TRUE(std::get<double>(a[4]) == 0 && std::signbit(std::get<double>(a[4])));
  EXPECT_TRUE(std::isnan(std::get<double>(a[5])));
  EXPECT_EQ(a[6], ScriptValue(-INFINITY));
  EXPECT_EQ(a[7], ScriptValue(INFINITY)) << "past the largest double";
  EXPECT_EQ(a[8], ScriptValue(true));
  EXPECT_EQ(a[9], ScriptValue(nullptr));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(a[10]));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(a[11]));

  const auto none = Decode("/call", R"({"name":"f"})");
  ASSERT_TRUE(none.request) << none.error;
  EXPECT_TRUE(none.request->args.empty());
}

TEST(HostRequest, StringsPassWholeAndLoneSurrogatesBecomeTheReplacementCharacter) {
  struct Case {
    const char* json;  // the string as JSON.stringify writes it
    std::string utf8;  // what the host gets
  } cases[] = {
      {R"("a\u0000b")", std::string("a\0b", 3)},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"\"\xC3\xBC\xE4\xB8\xAD\xF0\x9F\x98\x80\"", "\xC3\xBC\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("a\ud800b")", "a\xEF\xBF\xBD" "b"},
      {R"("\udc00")", "\xEF\xBF\xBD"},
      {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\ud800\u0041")", "\xEF\xBF\xBD" "A"},
      {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const auto d = Decode("/call", Call(std::string(R"(["s",)") + c.json + "]"));
    ASSERT_TRUE(d.request) << d.error;
    ASSERT_EQ(d.request->args.size(), 1u);
    EXPECT_EQ(d.request->args[0], ScriptValue(c.utf8));
  }
}

TEST(HostRequest, RefusesWhatNoFieldTakesAndSaysWhy) {
  const std::string han = "\xE4\xB8\xAD";  // one character, three bytes
  struct Case {
    std::string path, body;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"/call", Call(R"(["s",")" + Repeat(han, 255) + "\"]"), nullptr},
      {"/call", Call(R"(["s",")" + Repeat("\\u0001", 255) + "\"]"), nullptr},
      {"/call", Call(R"(["s",")" + Repeat(han, 256) + "\"]"), "argument 1 is longer than 255 characters"},
      {"/call", Call(R"(["u"],["s",")" + Repeat("x", 10 * 1000) + "\"]"), "argument 2 is longer than 255 characters"},
      {"/call", Call(Args(R"(["s",")" + Repeat("\\u0001", 255) + "\"]", 32)), nullptr},
      {"/call", Call(Args(R"(["u"])", 33)), "more than 32 arguments"},
      {"/call", Call(Args(R"(["u"])", 100000)), "larger than 65536 bytes"},
      {"/has", R"({"name":")" + Repeat("n", 255) + "\"}", nullptr},
      {"/has", R"({"name":")" + Repeat("n", 256) + "\"}", "the name is longer than 255"},
      {"/has", R"({"name":"f"})" + Repeat(" ", 64 * 1024), "larger than 65536 bytes"},
      {"/call", Call("[\"s\",\"\xC0\x80\"]"), "argument 1 is not UTF-8"},
      {"/call", Call("[\"s\",\"\xED\xA0\x80\"]"), "argument 1 is not UTF-8"},
      {"/call", Call("[\"s\",\"\xFF\"]"), "argument 1 is not UTF-8"},
      {"/call", Call("[\"s\",\"\xE4\xB8\"]"), "argument 1 is not UTF-8"},
      {"/call", Call("[\"s\",\"a\nb\"]"), "raw control character in argument 1"},
      {"/call", Call(R"(["s","\x"])"), "bad escape in argument 1"},
      {"/call", Call(R"(["s","\u12"])"), "bad escape in argument 1"},
      {"/call", Call(R"(["i",2.5])"), "argument 1 is not a 32-bit integer"},
      {"/call", Call(R"(["i",2147483648])"), "argument 1 is not a 32-bit integer"},
      {"/call", Call(R"(["d","1"])"), "argument 1 is not a number"},
      {"/call", Call(R"(["d",01])"), "argument 1 is not a number"},
      {"/call", Call(R"(["d",1.])"), "argument 1 is not a number"},
      {"/call", Call(R"(["b",1])"), "argument 1 is not a boolean"},
      {"/call", Call(R"(["x"])"), "argument 1 has an unknown type"},
      {"/call", Call(R"(["s"])"), "',' expected"},
      {"/call", Call(R"(["n",1])"), "']' expected"},
      {"/call", Call(R"([[["s","deep"]]])"), "argument 1's type is not a string"},
      {"/call", R"({"name":"f","name":"g"})", "unexpected member name"},
      {"/has", R"({"name":"f","args":[]})", "unexpected member args"},
      {"/call", R"({"args":[]})", "no name"},
      {"/call", R"({"name":7})", "the name is not a string"},
      {"/call", R"({"name":"f"} {})", "text after the request"},
      {"/call", "", "'{' expected"},
      {"/other", R"({"name":"f"})", "unknown host call /other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    const auto d = Decode(c.path, c.body);
    if (!c.error) {
      EXPECT_TRUE(d.request) << d.error;
      continue;
    }
    EXPECT_FALSE(d.request);
    EXPECT_NE(d.error.find(c.error), std::string::npos) << d.error;
  }
}

TEST(HostRequest, EveryCutOfAValidRequestIsRefused) {
  const std::string body = Call(R"(["s","a\u0000\ud83d\ude00\u4e2d"],["i",-1],["d",-2.5e-3],["d","NaN"],["b",false],["n"])");
  ASSERT_TRUE(Decode("/call", body).request);
  for (size_t n = 0; n < body.size(); ++n) {
    const auto d = Decode("/call", body.substr(0, n));
    EXPECT_FALSE(d.request) << n;
    EXPECT_FALSE(d.error.empty()) << n;
  }
}

TEST(HostRequest, AnswersRoundTripThroughTheDecoder) {
  const ScriptValue values[] = {ScriptValue{},
                                nullptr,
                                true,
                                std::int32_t(INT32_MIN),
                                0.1,
                                -0.0,
                                INFINITY,
                                std::string("a\0b\"\\\n\xE2\x80\xA8\xF0\x9F\x98\x80", 13)};
  for (const ScriptValue& v : values) {
    SCOPED_TRACE(hostrequest::Tagged(v));
    const auto d = Decode("/call", Call(hostrequest::Tagged(v)));
    ASSERT_TRUE(d.request) << d.error;
    EXPECT_EQ(d.request->args.at(0), v);
    EXPECT_EQ(d.request->args.at(0).index(), v.index());
  }
  EXPECT_EQ(hostrequest::ResultAnswer(std::string("a\0b", 3)), R"({"result":["s","a\u0000b"]})");
  EXPECT_EQ(hostrequest::KnownAnswer(false), R"({"known":false})");
  EXPECT_EQ(hostrequest::ErrorAnswer("too \"big\""), R"({"error":"too \"big\""})");
}

TEST(HostRequest, JsonStringsEscapeLineEndsAndReplaceBytesThatAreNotUtf8) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xE4\xB8", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xE4\xB8\xAD", "\"\xE4\xB8\xAD\""},
  };
  for (const Case& c : cases) EXPECT_EQ(hostrequest::JsonString(c.in), c.out);
}

}  // namespace
