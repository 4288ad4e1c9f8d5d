/*
 * Translates between Automation VARIANTs and ScriptValue in both directions. DecodeArguments
 * enforces the host call limits and converts arguments through FromVariant; ToVariant builds a
 * value for the way back. Numbers whose type may not fit 32 bits pass through Number, which
 * settles whether script's value is whole or floating.
 */
#include "ui/mshtml/variant.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/win32/wide.h"
#include "ui/hostrequest.h"

namespace mshtml {

namespace {

// 5.0 becomes the integer 5, while 4294967295 from a VT_UI4 stays a double. NaN fails the trunc
// comparison and the infinities fail the range test, so the cast never sees a value it cannot
// hold.
ScriptValue Number(double d) {
  if (std::trunc(d) == d && d >= -2147483648.0 && d <= 2147483647.0 && !(d == 0 && std::signbit(d)))
    return std::int32_t(d);
  return d;
}

// A null BSTR is a valid empty string. The length comes from SysStringLen, not a terminator, so
// embedded NULs survive.
std::wstring_view View(BSTR s) { return s ? std::wstring_view(s, SysStringLen(s)) : std::wstring_view(); }

// Code points, as script counts characters: a surrogate pair is one, a lone
// surrogate (U+FFFD on the way in) one too.
std::size_t Characters(std::wstring_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i, ++n) {
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
  }
  return n;
}

// Follows one level of reference only. The result refers to the caller's VARIANT or its target and
// must not outlive them.
const VARIANT& ReadThrough(const VARIANT& v) {
  if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) return *v.pvarVal;
  return v;
}

}  // namespace

ScriptValue FromVariant(const VARIANT& in) {
  const VARIANT& v = ReadThrough(in);
  switch (v.vt) {
    case VT_BSTR:
      return fw::win32::Narrow(View(v.bstrVal));
    case VT_BOOL:
      return v.boolVal != VARIANT_FALSE;
    case VT_NULL:
      return nullptr;
    case VT_I1:
      return std::int32_t(v.cVal);
    case VT_UI1:
      return std::int32_t(v.bVal);
    case VT_I2:
      return std::int32_t(v.iVal);
    case VT_UI2:
      return std::int32_t(v.uiVal);
    case VT_I4:
      return std::int32_t(v.lVal);
    case VT_INT:
      return std::int32_t(v.intVal);
    case VT_UI4:
      return Number(double(v.ulVal));
    case VT_UINT:
      return Number(double(v.uintVal));
    case VT_I8:
      return Number(double(v.llVal));
    case VT_UI8:
      return Number(double(v.ullVal));
    case VT_R4:
      return Number(double(v.fltVal));
    case VT_R8:
      return Number(v.dblVal);
    default:
      return std::monostate{};  // VT_EMPTY, objects, and what script never passes
  }
}

std::optional<std::vector<ScriptValue>> DecodeArguments(const DISPPARAMS& params, std::string* why) {
  // Clamped so that the unsigned subtraction below cannot wrap round to a huge count.
  const UINT named = params.cNamedArgs <= params.cArgs ? params.cNamedArgs : params.cArgs;
  const std::size_t count = params.cArgs - named;
  if (count > hostrequest::kMaxArguments) {
    *why = "host call refused: more than " + std::to_string(hostrequest::kMaxArguments) + " arguments";
    return std::nullopt;
  }
  std::vector<ScriptValue> args;
  args.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // With cArgs 3 and one named argument, count is 2: i = 0 reads rgvarg[2], i = 1 reads
    // rgvarg[1], and the named one in rgvarg[0] is left out.
    const VARIANT& v = ReadThrough(params.rgvarg[params.cArgs - 1 - i]);
    // Measured before FromVariant runs, so an oversized string is refused without being converted.
    if (v.vt == VT_BSTR && Characters(View(v.bstrVal)) > hostrequest::kMaxStringCharacters) {
      *why = "host call refused: argument " + std::to_string(i + 1) + " is longer than " +
             std::to_string(hostrequest::kMaxStringCharacters) + " characters";
      return std::nullopt;
    }
    args.push_back(FromVariant(v));
  }
  return args;
}

bool ToVariant(const ScriptValue& value, VARIANT* out) {
  // Only initialises and frees nothing, so a value still held in `out` would leak. An undefined
  // `value` matches no branch below and stays VT_EMPTY.
  VariantInit(out);
  if (const auto* s = AsString(value)) {
    const std::wstring wide = fw::win32::Widen(*s);
    BSTR b = SysAllocStringLen(wide.data(), UINT(wide.size()));
    if (!b) return false;
    // The type is set only once the allocation has succeeded; from here `out` owns the string, to
    // be released with VariantClear.
    out->vt = VT_BSTR;
    out->bstrVal = b;
  } else if (const auto* b = std::get_if<bool>(&value)) {
    out->vt = VT_BOOL;
    out->boolVal = *b ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (std::holds_alternative<std::nullptr_t>(value)) {
    out->vt = VT_NULL;
  } else if (const auto* i = std::get_if<std::int32_t>(&value)) {
    out->vt = VT_I4;
    out->lVal = *i;
  } else if (const auto* d = std::get_if<double>(&value)) {
    out->vt = VT_R8;
    out->dblVal = *d;
  }
  return true;
}

}  // namespace mshtml
