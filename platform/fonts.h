#pragma once
// What the installed fonts can show.
#include <string_view>

namespace fw {

// Whether one installed font (fontconfig's current configuration) has a
// glyph for every character of `textUtf8` other than blanks and controls.
// Text without such characters is covered; invalid UTF-8 is not.
bool FontCovers(std::string_view textUtf8);

}  // namespace fw
