#pragma once
// The text that crosses the host bridge, without the engine: decoding what
// page script sends to the host (a JSON body of tagged values) and writing
// the values the host sends back. Pure: no display, no engine, no GLib, so
// it can be tested and fuzzed on its own.
//
// Requests. POST client-host://host/has with {"name": n} asks whether the
// host object has `n`; POST .../call with {"name": n, "args": [...]} calls
// it. Values cross as [tag, value]: s string, i 32-bit integer, d other
// number (-0, NaN and the infinities as text), b boolean, n null,
// u undefined, o anything else (arrives as undefined).
//
// Strings pass through whole: an escaped NUL stays a NUL byte. A lone UTF-16
// surrogate (which JSON.stringify writes as an escape) becomes U+FFFD, as
// the web platform's own conversion to UTF-8 does; raw bytes that are not
// UTF-8 refuse the request, since the engine never sends such bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/scriptvalue.h"

namespace hostrequest {

// The largest request body read; larger ones are refused unread. It holds
// the largest request the limits below allow, every character escaped.
inline constexpr std::size_t kMaxRequestBytes = 64 * 1024;
// Host function names.
inline constexpr std::size_t kMaxNameBytes = 255;
// Arguments of one call; the game's JsCallClient reads two.
inline constexpr std::size_t kMaxArguments = 32;
// Characters (code points) of a string argument. The longest field a host
// value fills takes 255 GBK bytes, and every character takes at least one,
// so a longer string can never fit.
inline constexpr std::size_t kMaxStringCharacters = 255;

enum class Kind { kHas, kCall };

struct Request {
  Kind kind = Kind::kHas;
  std::string name;               // UTF-8
  std::vector<ScriptValue> args;  // kCall only, in script order
};

struct Decoded {
  std::optional<Request> request;
  std::string error;  // why, when there is no request
};

// `path` is the request's path ("/has" or "/call"), `body` its bytes, at
// most kMaxRequestBytes of them (a longer body is refused before parsing).
Decoded Decode(std::string_view path, std::string_view body);
// Why a body past kMaxRequestBytes is refused (also where it is not read).
std::string TooLargeReason();

// A JSON string literal of `utf8`: NUL and other controls escaped, U+2028
// and U+2029 too (line ends in older script), bytes that are not UTF-8
// each replaced by U+FFFD.
std::string JsonString(std::string_view utf8);
// A value as the bridge's [tag, value] pair.
std::string Tagged(const ScriptValue& value);
// The answers: {"known": bool}, {"result": tagged} and {"error": text}.
std::string KnownAnswer(bool known);
std::string ResultAnswer(const ScriptValue& value);
std::string ErrorAnswer(std::string_view why);

}  // namespace hostrequest
