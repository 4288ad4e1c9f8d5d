#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <memory>

namespace fw {

namespace {
struct CharSetFree {
  void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetFree {
  void operator()(FcObjectSet* o) const { FcObjectSetDestroy(o); }
};
struct FontSetFree {
  void operator()(FcFontSet* f) const { FcFontSetDestroy(f); }
};
}  // namespace

void StartFontSetUp() {
  // Making the font map starts pango's set-up thread; the first layout waits
  // only for what is left of it.
  pango_cairo_font_map_get_default();
}

bool FontCovers(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  std::unique_ptr<FcCharSet, CharSetFree> need(FcCharSetCreate());
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (!g_unichar_iscntrl(c) && !g_unichar_isspace(c)) FcCharSetAddChar(need.get(), c);
  }
  if (FcCharSetCount(need.get()) == 0) return true;
  // Pango sets fontconfig up on a thread of its own; asking it for its
  // configuration waits for that instead of starting a second set-up.
  FcConfig* config = nullptr;
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(map)) config = pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(map));
  // Listing with a character set keeps the fonts whose own set holds it
  // whole; only the family is asked for, the cheapest answer.
  std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, need.get());
  std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(config, pattern.get(), objects.get()));
  return fonts && fonts->nfont > 0;
}

}  // namespace fw
