#pragma once
// UTF-8, the program's text: one decoder and encoder for every reader of
// outside text (the bridge's requests, the packaging tool's checks, the
// conversions to and from GBK). Pure, no library.
#include <cstddef>
#include <string>
#include <string_view>

namespace fw::utf8 {

// The length of the well-formed sequence at the start of `s` and its code
// point, or 0 when there is none (an empty text, a stray or missing
// continuation byte, an overlong form, an encoded surrogate or a code point
// past U+10FFFF).
std::size_t Sequence(std::string_view s, char32_t* code);

// Whether the whole text is well-formed UTF-8.
bool IsValid(std::string_view s);

// Appends `code` (a Unicode scalar value) encoded.
void Append(std::string* out, char32_t code);

}  // namespace fw::utf8
