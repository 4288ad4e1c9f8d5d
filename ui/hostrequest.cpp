/*
 * Turns a request body from page script into a Request, and host values back into JSON text.
 * Decode moves one Reader over the body from front to back, and TaggedValue takes each argument
 * from that same Reader. A failing parse step leaves its reason in the Reader and returns false,
 * which callers pass up until Decode copies the reason into its result. In the other direction
 * ResultAnswer and ErrorAnswer build on Tagged and JsonString.
 */
#include "ui/hostrequest.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "platform/utf8.h"

namespace hostrequest {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogateLead(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsSurrogateTrail(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A reader of the one JSON shape the host script sends. Anything else is
// refused with a reason; nothing is skipped, so the work is linear in the
// (capped) body.
class Reader {
 public:
  // Keeps only a view, so the body must outlive the Reader.
  explicit Reader(std::string_view text) : m_text(text) {}

  // The first reason wins: the innermost step knows the cause best, and a later Fail on the way
  // out cannot overwrite it. The constant false lets callers fail and return in one expression.
  bool Fail(std::string why) {
    if (m_error.empty()) m_error = std::move(why);
    return false;
  }
  const std::string& Error() const { return m_error; }

  void SkipSpace() {
    while (m_at < m_text.size() &&
           (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
      ++m_at;
  }
  bool AtEnd() {
    SkipSpace();
    return m_at == m_text.size();
  }
  bool Peek(char c) {
    SkipSpace();
    return m_at < m_text.size() && m_text[m_at] == c;
  }
  // Takes `c` after optional white space.
  bool Take(char c) {
    SkipSpace();
    if (m_at < m_text.size() && m_text[m_at] == c) {
      ++m_at;
      return true;
    }
    return false;
  }
  bool Expect(char c) { return Take(c) || Fail(std::string("malformed host call: '") + c + "' expected"); }
  // Matches a prefix only, so "truex" is taken as "true" with the x left over; the bracket that
  // TaggedValue expects next then refuses it. m_at never passes the end of the text, which keeps
  // substr from throwing.
  bool TakeWord(std::string_view word) {
    SkipSpace();
    if (m_text.substr(m_at, word.size()) != word) return false;
    m_at += word.size();
    return true;
  }

  // A string of at most `maxCharacters` code points and `maxBytes` UTF-8
  // bytes; `what` names it in the reason for a refusal.
  bool String(std::string* out, std::size_t maxCharacters, std::size_t maxBytes, const std::string& what) {
    // Characters are appended to *out, which is not cleared first, so callers pass an empty
    // string. After a refusal it may hold part of the text.
    if (!Take('"')) return Fail("malformed host call: " + what + " is not a string");
    std::size_t characters = 0;
    for (;;) {
      if (m_at >= m_text.size()) return Fail("malformed host call: " + what + " has no end");
      char32_t c = 0;
      const unsigned char byte = static_cast<unsigned char>(m_text[m_at]);
      if (byte == '"') {
        ++m_at;
        return true;
      }
      if (byte < 0x20) return Fail("malformed host call: raw control character in " + what);
      if (byte == '\\') {
        if (!Escape(&c)) return Fail("malformed host call: bad escape in " + what);
      } else {
        const std::size_t n = fw::utf8::Sequence(m_text.substr(m_at), &c);
        if (n == 0) return Fail("host call refused: " + what + " is not UTF-8");
        m_at += n;
      }
      fw::utf8::Append(out, c);
      // Counted after decoding, so an escape of six bytes, or a surrogate pair of twelve, is one
      // character here. Both limits are inclusive: exactly maxCharacters passes and the next
      // character is refused.
      if (++characters > maxCharacters) {
        return Fail("host call refused: " + what + " is longer than " + std::to_string(maxCharacters) +
                    " characters");
      }
      if (out->size() > maxBytes)
        return Fail("host call refused: " + what + " is longer than " + std::to_string(maxBytes) + " bytes");
    }
  }

  // A JSON number.
  bool Number(double* out, const std::string& what) {
    // The JSON grammar is checked by hand before from_chars sees the text, because from_chars
    // alone would also take forms JSON forbids, such as "inf", "nan" or leading zeros.
    SkipSpace();
    const std::size_t start = m_at;
    auto digits = [&] {
      const std::size_t from = m_at;
      while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') ++m_at;
      return m_at - from;
    };
    if (m_at < m_text.size() && m_text[m_at] == '-') ++m_at;
    const std::size_t intStart = m_at;
    const std::size_t whole = digits();
    // Refuses a missing integer part and a leading zero: ".5", "01" and "-01" fail, while "0",
    // "-0" and "0.5" pass. intStart lies after the sign, so the zero test looks at the first
    // digit.
    if (whole == 0 || (whole > 1 && m_text[intStart] == '0'))
      return Fail("malformed host call: " + what + " is not a number");
    if (m_at < m_text.size() && m_text[m_at] == '.') {
      ++m_at;
      if (digits() == 0) return Fail("malformed host call: " + what + " is not a number");
    }
    if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
      ++m_at;
      if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) ++m_at;
      if (digits() == 0) return Fail("malformed host call: " + what + " is not a number");
    }
    const char* first = m_text.data() + start;
    const char* last = m_text.data() + m_at;
    const auto [end, ec] = std::from_chars(first, last, *out);
    if (end != last) return Fail("malformed host call: " + what + " is not a number");
    // Out of range: a finite JSON number past the largest double.
    if (ec == std::errc::result_out_of_range) *out = std::signbit(*out) ? -INFINITY : INFINITY;
    return true;
  }

 private:
  // After a backslash: the character it stands for. \u escapes that form a
  // surrogate pair make one character; a lone surrogate is U+FFFD.
  bool Escape(char32_t* c) {
    // String calls this with m_at still on the backslash; on success m_at is left just past the
    // whole escape.
    ++m_at;  // the backslash
    if (m_at >= m_text.size()) return false;
    const char e = m_text[m_at++];
    switch (e) {
      case '"': *c = '"'; return true;
      case '\\': *c = '\\'; return true;
      case '/': *c = '/'; return true;
      case 'b': *c = '\b'; return true;
      case 'f': *c = '\f'; return true;
      case 'n': *c = '\n'; return true;
      case 'r': *c = '\r'; return true;
      case 't': *c = '\t'; return true;
      case 'u': break;
      default: return false;
    }
    char32_t unit = 0;
    if (!Hex4(&unit)) return false;
    if (IsSurrogateLead(unit) && m_text.substr(m_at, 2) == "\\u") {
      const std::size_t back = m_at;
      m_at += 2;
      char32_t trail = 0;
      if (!Hex4(&trail)) return false;
      if (IsSurrogateTrail(trail)) {
        *c = 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
        return true;
      }
      m_at = back;  // the next escape is a character of its own
    }
    *c = (IsSurrogateLead(unit) || IsSurrogateTrail(unit)) ? kReplacement : unit;
    return true;
  }

  bool Hex4(char32_t* unit) {
    // This one check keeps the four reads below inside the text; the subtraction cannot wrap
    // because m_at is at most the size.
    if (m_text.size() - m_at < 4) return false;
    char32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = m_text[m_at++];
      v <<= 4;
      if (h >= '0' && h <= '9')
        v |= char32_t(h - '0');
      else if (h >= 'a' && h <= 'f')
        v |= char32_t(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        v |= char32_t(h - 'A' + 10);
      else
        return false;
    }
    *unit = v;
    return true;
  }

  std::string_view m_text;
  std::size_t m_at = 0;
  std::string m_error;
};

// [tag] or [tag, value], after its opening bracket.
bool TaggedValue(Reader& in, std::size_t index, ScriptValue* out) {
  // Reasons count arguments from 1, while index counts from 0.
  const std::string what = "argument " + std::to_string(index + 1);
  std::string tag;
  if (!in.String(&tag, 1, 1, what + "'s type")) return false;
  if (tag == "s") {
    std::string s;
    // Only the character count limits a string argument. The byte limit is left open, since 255
    // characters take at most 1020 bytes in UTF-8.
    if (!in.Expect(',') || !in.String(&s, kMaxStringCharacters, std::numeric_limits<std::size_t>::max(), what)) return false;
    *out = std::move(s);
  } else if (tag == "i") {
    double d = 0;
    if (!in.Expect(',') || !in.Number(&d, what)) return false;
    // Tests the value, not its spelling, so 1e3 is accepted as 1000 while 1.5 and 2147483648 are
    // refused. The range must be checked before the conversion below, as converting a double that
    // does not fit an int32 is undefined.
    if (!(std::trunc(d) == d && d >= -2147483648.0 && d <= 2147483647.0))
      return in.Fail("malformed host call: " + what + " is not a 32-bit integer");
    *out = std::int32_t(d);
  } else if (tag == "d") {
    if (!in.Expect(',')) return false;
    // Peek leaves the quote in place, because String has to take it itself.
    if (in.Peek('"')) {
      // JSON has no -0, NaN or infinities: those come as text.
      std::string t;
      // Nine is the length of "-Infinity", the longest text accepted here.
      if (!in.String(&t, 9, 9, what)) return false;
      if (t == "-0")
        *out = -0.0;
      else if (t == "NaN")
        *out = std::numeric_limits<double>::quiet_NaN();
      else if (t == "Infinity" || t == "-Infinity")
        *out = t[0] == '-' ? -INFINITY : INFINITY;
      else
        return in.Fail("malformed host call: " + what + " is not a number");
    } else {
      double d = 0;
      if (!in.Number(&d, what)) return false;
      *out = d;
    }
  } else if (tag == "b") {
    if (!in.Expect(',')) return false;
    if (in.TakeWord("true"))
      *out = true;
    else if (in.TakeWord("false"))
      *out = false;
    else
      return in.Fail("malformed host call: " + what + " is not a boolean");
  } else if (tag == "n") {
    *out = nullptr;
  } else if (tag == "u" || tag == "o") {
    *out = std::monostate{};
  } else {
    return in.Fail("malformed host call: " + what + " has an unknown type");
  }
  // Shared by all tags, so a surplus element such as ["n",1] or ["i",1,2] is refused here at its
  // comma.
  return in.Expect(']');
}

}  // namespace

// The path is checked first, then the size, and only then is the body parsed. The request is built
// aside and moved into the result at the very end, so a failure never hands out a half-filled one.
Decoded Decode(std::string_view path, std::string_view body) {
  Decoded result;
  Request request;
  if (path == "/has") {
    request.kind = Kind::kHas;
  } else if (path == "/call") {
    request.kind = Kind::kCall;
  } else {
    // Cut to 64 bytes so that a long path cannot swell the reason. If the cut splits a UTF-8
    // character, JsonString replaces the broken bytes when the reason is sent through ErrorAnswer.
    result.error = "unknown host call " + std::string(path.substr(0, 64));
    return result;
  }
  if (body.size() > kMaxRequestBytes) {
    result.error = TooLargeReason();
    return result;
  }
  Reader in(body);
  bool named = false, withArgs = false;
  // Reads one "key": value pair; the two may come in either order. The flags make a repeated
  // "name" or "args" fall through to the refusal at the end, as does "args" in a /has request.
  auto member = [&]() -> bool {
    std::string key;
    if (!in.String(&key, 8, 8, "a member name") || !in.Expect(':')) return false;
    if (key == "name" && !named) {
      named = true;
      return in.String(&request.name, kMaxNameBytes, kMaxNameBytes, "the name");
    }
    if (key == "args" && !withArgs && request.kind == Kind::kCall) {
      withArgs = true;
      if (!in.Expect('[')) return false;
      if (in.Take(']')) return true;
      do {
        // Checked before the next argument is parsed, so a 33rd is refused without being read.
        if (request.args.size() == kMaxArguments) {
          return in.Fail("host call refused: more than " + std::to_string(kMaxArguments) + " arguments");
        }
        ScriptValue value;
        if (!in.Expect('[') || !TaggedValue(in, request.args.size(), &value)) return false;
        request.args.push_back(std::move(value));
      } while (in.Take(','));
      return in.Expect(']');
    }
    return in.Fail("malformed host call: unexpected member " + key);
  };
  bool ok = in.Expect('{');
  // An empty object gets through here and is refused below for having no name. A comma before the
  // closing brace fails in member, which then finds no key.
  if (ok && !in.Take('}')) {
    do {
      ok = member();
    } while (ok && in.Take(','));
    ok = ok && in.Expect('}');
  }
  if (ok && !in.AtEnd()) ok = in.Fail("malformed host call: text after the request");
  // Tests that the member was present, not its content: "name":"" is accepted and gives an empty
  // name.
  if (ok && !named) ok = in.Fail("malformed host call: no name");
  if (!ok) {
    result.error = in.Error();
    return result;
  }
  result.request = std::move(request);
  return result;
}

std::string TooLargeReason() {
  return "host call refused: larger than " + std::to_string(kMaxRequestBytes) + " bytes";
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  out.reserve(utf8.size() + 2);
  while (!utf8.empty()) {
    char32_t c = 0;
    std::size_t n = fw::utf8::Sequence(utf8, &c);
    // Moving on by a single byte guarantees progress and lets decoding resume at the next byte:
    // 'A', 0xFF, 'B' becomes A, U+FFFD, B.
    if (n == 0) {
      c = kReplacement;
      n = 1;
    }
    utf8.remove_prefix(n);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x2028 || c == 0x2029) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
          out += buf;
        } else {
          fw::utf8::Append(&out, c);
        }
    }
  }
  return out + "\"";
}

std::string Tagged(const ScriptValue& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return "[\"u\"]"; }
    std::string operator()(std::nullptr_t) const { return "[\"n\"]"; }
    std::string operator()(bool b) const { return b ? "[\"b\",true]" : "[\"b\",false]"; }
    std::string operator()(std::int32_t n) const { return "[\"i\"," + std::to_string(n) + "]"; }
    std::string operator()(double d) const {
      // These texts are the ones TaggedValue accepts for a "d" value, so both directions must
      // change together.
      if (std::isnan(d)) return "[\"d\",\"NaN\"]";
      if (std::isinf(d)) return d > 0 ? "[\"d\",\"Infinity\"]" : "[\"d\",\"-Infinity\"]";
      // -0.0 compares equal to 0, so the sign bit has to be asked for separately.
      if (d == 0 && std::signbit(d)) return "[\"d\",\"-0\"]";
      char buf[40];
      // Seventeen significant digits are enough for any double to read back as the same value; 0.1
      // is written as 0.10000000000000001. The longest outputs, about 24 characters, fit the
      // buffer.
      std::snprintf(buf, sizeof buf, "%.17g", d);
      return std::string("[\"d\",") + buf + "]";
    }
    std::string operator()(const std::string& s) const { return "[\"s\"," + JsonString(s) + "]"; }
  };
  return std::visit(Visitor{}, value);
}

std::string KnownAnswer(bool known) { return known ? "{\"known\":true}" : "{\"known\":false}"; }
std::string ResultAnswer(const ScriptValue& value) { return "{\"result\":" + Tagged(value) + "}"; }
// The reason may hold any bytes, since JsonString escapes or replaces whatever JSON cannot carry.
std::string ErrorAnswer(std::string_view why) { return "{\"error\":" + JsonString(why) + "}"; }

}  // namespace hostrequest
