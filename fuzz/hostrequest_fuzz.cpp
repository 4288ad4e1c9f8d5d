// The bridge's request decoding: what a page's script sends to the host.
// The first byte picks the path, the rest is the body.
#include <glib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzzsupport.h"
#include "ui/hostrequest.h"

namespace {
std::string Encode(const hostrequest::Request& r) {
  std::string body = "{\"name\":" + hostrequest::JsonString(r.name);
  if (r.kind == hostrequest::Kind::kCall) {
    body += ",\"args\":[";
    for (std::size_t i = 0; i < r.args.size(); ++i) body += (i ? "," : "") + hostrequest::Tagged(r.args[i]);
    body += "]";
  }
  return body + "}";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view path = (data[0] & 1) ? "/call" : "/has";
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  const hostrequest::Decoded decoded = hostrequest::Decode(path, body);
  if (!decoded.request) {
    if (decoded.error.empty()) __builtin_trap();  // a refusal says why
    return 0;
  }
  const hostrequest::Request& r = *decoded.request;
  if (r.name.size() > hostrequest::kMaxNameBytes || r.args.size() > hostrequest::kMaxArguments) __builtin_trap();
  if (!fuzzsupport::IsUtf8(r.name)) __builtin_trap();
  for (const ScriptValue& v : r.args) {
    if (const std::string* s = AsString(v)) {
      if (!fuzzsupport::IsUtf8(*s)) __builtin_trap();
      if (g_utf8_strlen(s->data(), gssize(s->size())) > glong(hostrequest::kMaxStringCharacters)) __builtin_trap();
    }
  }
  // What the host understood, written back, reads the same.
  const std::string again = Encode(r);
  const hostrequest::Decoded second = hostrequest::Decode(path, again);
  if (!second.request || Encode(*second.request) != again) __builtin_trap();
  return 0;
}
