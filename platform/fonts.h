#pragma once
// What the installed fonts can show.
#include <string_view>

namespace fw {

// Whether one installed font has a glyph for every character of `textUtf8`
// other than blanks and controls, among the fonts the program draws with
// (the configuration of pango's font map, fontconfig's current one). Text
// without such characters is covered; invalid UTF-8 is not. Reading the
// fonts costs a font set-up (about 100 ms) the first time the process needs
// one, drawn text or this; after that, well under a millisecond.
bool FontCovers(std::string_view textUtf8);

// Starts that font set-up without waiting for it, so that it runs beside
// what the caller does before its first drawn text. Where fonts need no
// set-up (Windows), nothing.
#ifdef _WIN32
inline void StartFontSetUp() {}
#else
void StartFontSetUp();
#endif

}  // namespace fw
