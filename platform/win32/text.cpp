// GBK through the system's code page 936.
#include <windows.h>

#include "platform/backend.h"
#include "platform/text.h"
#include "platform/win32/wide.h"

namespace fw::backend {

namespace {

constexpr UINT kGbk = 936;

// Code page 936 gives its user-defined areas (and 0xFF) private-use code
// points, which GBK as iconv knows it does not map: they count as unmapped
// so that both builds read a text the same way.
bool IsPrivateUse(wchar_t c) { return c >= 0xE000 && c <= 0xF8FF; }

}  // namespace

bool GbkRunToUtf8(std::string_view gbk, std::string& out) {
  out.clear();
  if (gbk.empty()) return true;
  const int size = static_cast<int>(gbk.size());
  const int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data(), size, nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  if (MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data(), size, wide.data(), n) != n) return false;
  for (wchar_t c : wide)
    if (IsPrivateUse(c)) return false;
  out = win32::Narrow(wide);
  return true;
}

std::string ValidUtf8ToGbk(std::string_view utf8) {
  // Characters outside the code page become one "?" each: no best-fit
  // look-alikes, and a character beyond U+FFFF (two UTF-16 units) is one
  // character. Private-use characters are not GBK text either.
  std::wstring wide = win32::Widen(utf8);
  std::wstring mappable;
  mappable.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) ++i;
    if ((c >= 0xD800 && c <= 0xDFFF) || IsPrivateUse(c)) {
      mappable += L'?';
      continue;
    }
    mappable += c;
  }
  if (mappable.empty()) return {};
  const int size = static_cast<int>(mappable.size());
  const int n = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, mappable.data(), size, nullptr, 0, "?", nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, mappable.data(), size, out.data(), n, "?", nullptr);
  return out;
}

}  // namespace fw::backend

namespace fw {

std::string DisplayPath(const std::string& path) { return path; }

}  // namespace fw
