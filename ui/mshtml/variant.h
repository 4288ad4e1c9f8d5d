#pragma once
// Script values as the system browser control passes them: VARIANTs in a
// call's DISPPARAMS and in a call's result. Pure (OLE Automation's VARIANT
// and BSTR only, no control, no window), so the typing is tested on its own.
//
// The typing is the WebKit bridge's (ui/scriptvalue.h): strings as UTF-8
// (lone surrogates become U+FFFD, NUL stays), whole numbers within 32 bits
// that are not -0 as std::int32_t whatever their VARIANT type, every other
// number as double, VT_BOOL, VT_NULL as null; VT_EMPTY, objects (VT_DISPATCH)
// and every other type as undefined.
#include <optional>
#include <string>
#include <vector>

#include "ui/scriptvalue.h"

#include "platform/win32/winapi.h"

#include <oaidl.h>

namespace mshtml {

// One value; a by-reference VARIANT (VT_BYREF | VT_VARIANT) is read through.
ScriptValue FromVariant(const VARIANT& v);

// A call's positional arguments in script order (DISPPARAMS lists them last
// first, after any named ones), within ui/hostrequest.h's limits: at most
// kMaxArguments of them, no string longer than kMaxStringCharacters
// characters. Nothing, with `why` set, when past them.
std::optional<std::vector<ScriptValue>> DecodeArguments(const DISPPARAMS& params, std::string* why);

// `value` into `out`, which must be empty or cleared (VariantInit). Strings
// with bytes that are not UTF-8 carry U+FFFD for them. False (out left
// VT_EMPTY) only when no string could be allocated.
bool ToVariant(const ScriptValue& value, VARIANT* out);

}  // namespace mshtml
