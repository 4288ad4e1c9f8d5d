// Font coverage through GDI: the installed families' Unicode ranges
// (GetFontUnicodeRanges), each read once per process when a question first
// needs it, the menu font (what the program draws with) first. GDI's ranges
// are those of UTF-16 code units, so a character beyond U+FFFF counts as
// not covered.
#include "platform/fonts.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/utf8.h"
#include "platform/win32/winapi.h"

namespace fw {

namespace {
using Ranges = std::vector<std::pair<char32_t, char32_t>>;  // first, last

int CALLBACK AddFamily(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM data) {
  auto* names = reinterpret_cast<std::vector<std::wstring>*>(data);
  // Vertical variants ("@name") share the family's glyphs.
  if (lf->lfFaceName[0] != L'@') names->emplace_back(lf->lfFaceName);
  return 1;
}

// The installed families, the one the program draws with first; each one's
// ranges are read when a question first needs them and kept.
class FontList {
 public:
  FontList() {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    LOGFONTW all{};
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(dc, &all, AddFamily, reinterpret_cast<LPARAM>(&m_names), 0);
    DeleteDC(dc);
    std::sort(m_names.begin(), m_names.end());
    m_names.erase(std::unique(m_names.begin(), m_names.end()), m_names.end());
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
      auto drawn = std::find(m_names.begin(), m_names.end(), std::wstring(metrics.lfMenuFont.lfFaceName));
      if (drawn != m_names.end()) std::rotate(m_names.begin(), drawn, drawn + 1);
    }
    m_ranges.resize(m_names.size());
  }
  size_t Count() const { return m_names.size(); }
  const Ranges& RangesOf(size_t i) {
    if (!m_ranges[i]) m_ranges[i] = Read(m_names[i]);
    return *m_ranges[i];
  }

 private:
  static Ranges Read(const std::wstring& name) {
    Ranges ranges;
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    name.copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT font = dc ? CreateFontIndirectW(&lf) : nullptr;
    if (font) {
      HGDIOBJ old = SelectObject(dc, font);
      const DWORD size = GetFontUnicodeRanges(dc, nullptr);
      if (size >= sizeof(GLYPHSET)) {
        std::vector<unsigned char> buffer(size);
        auto* set = reinterpret_cast<GLYPHSET*>(buffer.data());
        if (GetFontUnicodeRanges(dc, set)) {
          for (DWORD i = 0; i < set->cRanges; ++i) {
            const char32_t first = set->ranges[i].wcLow;
            ranges.emplace_back(first, first + set->ranges[i].cGlyphs - 1);
          }
        }
      }
      SelectObject(dc, old);
      DeleteObject(font);
    }
    if (dc) DeleteDC(dc);
    return ranges;
  }

  std::vector<std::wstring> m_names;
  std::vector<std::optional<Ranges>> m_ranges;
};

FontList& Fonts() {
  static FontList fonts;
  return fonts;
}

bool Holds(const Ranges& ranges, char32_t c) {
  return std::any_of(ranges.begin(), ranges.end(), [c](const auto& r) { return c >= r.first && c <= r.second; });
}

// Blanks and controls need no glyph.
bool NeedsGlyph(char32_t c) {
  if (c > 0xFFFF) return true;
  const wchar_t w = static_cast<wchar_t>(c);
  WORD type = 0;
  if (!GetStringTypeW(CT_CTYPE1, &w, 1, &type)) return true;
  return !(type & (C1_CNTRL | C1_SPACE | C1_BLANK));
}
}  // namespace

bool FontCovers(std::string_view text) {
  std::vector<char32_t> need;
  for (size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const size_t n = utf8::Sequence(text.substr(at), &c);
    if (n == 0) return false;
    if (NeedsGlyph(c)) need.push_back(c);
    at += n;
  }
  if (need.empty()) return true;
  FontList& fonts = Fonts();
  for (size_t i = 0; i < fonts.Count(); ++i) {
    const Ranges& font = fonts.RangesOf(i);
    if (std::all_of(need.begin(), need.end(), [&](char32_t c) { return Holds(font, c); })) return true;
  }
  return false;
}

}  // namespace fw
