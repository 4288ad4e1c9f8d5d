#pragma once
// A value crossing between page script and the host: what a host function
// receives and returns, what a page function is called with and answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

// undefined (std::monostate), null, boolean, a whole number within 32 bits
// (not -0), any other number (-0, NaN and the infinities included), string
// (UTF-8). Objects and functions of script arrive as undefined.
using ScriptValue = std::variant<std::monostate, std::nullptr_t, bool, std::int32_t, double, std::string>;

inline const std::string* AsString(const ScriptValue& v) { return std::get_if<std::string>(&v); }
