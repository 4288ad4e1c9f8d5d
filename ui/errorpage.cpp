/*
 * Builds the error page's HTML as one string and computes the wait before each automatic retry.
 * Html first cuts the address down with ServerOf, then puts it and the texts through EscapeHtml,
 * so callers hand in raw strings and must not escape them beforehand. Nothing is kept between
 * calls.
 */
#include "ui/errorpage.h"

namespace errorpage {

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string ServerOf(std::string_view address) {
  const std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return "";
  const std::size_t hostStart = scheme + 3;
  std::size_t end = address.find_first_of("/?#", hostStart);
  if (end == std::string_view::npos) end = address.size();
  std::string_view authority = address.substr(hostStart, end - hostStart);
  // "user:password@host": only what follows the last "@" names the server.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return std::string(address.substr(0, hostStart)) + std::string(authority);
}

std::string Html(std::string_view title, std::string_view why, std::string_view retry, std::string_view address) {
  const std::string server = ServerOf(address);
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + EscapeHtml(title) +
      "</title><style>"
      "html,body{margin:0;height:100%;background:#f2f3f5;color:#333;"
      "font-family:'Noto Sans CJK SC','WenQuanYi Micro Hei',sans-serif}"
      "body{display:flex;align-items:center;justify-content:center}"
      "main{max-width:34em;padding:12px 20px;text-align:center}"
      "h1{font-size:20px;margin:0 0 10px}"
      "p{font-size:14px;line-height:1.6;margin:0 0 12px}"
      ".server{font-size:12px;color:#888;word-break:break-all}"
      "button{font-size:15px;padding:6px 30px;cursor:pointer}"
      "</style></head><body><main><h1>" +
      EscapeHtml(title) + "</h1><p>" + EscapeHtml(why) + "</p>";
  if (!server.empty()) page += "<p class=\"server\">" + EscapeHtml(server) + "</p>";
  // A reload of this page loads the address it stands in for.
  page += "<button id=\"retry\" type=\"button\" onclick=\"location.reload()\">" + EscapeHtml(retry) +
          "</button></main></body></html>";
  return page;
}

int RetryDelayMs(int attempt) {
  // Doubling stops once the cap is reached, so a large attempt neither loops for long nor
  // overflows int. Attempt 4 gives 32000; attempt 5 reaches 64000 and is cut to 60000. A negative
  // attempt gives the first delay.
  int delay = kFirstRetryMs;
  for (int i = 0; i < attempt && delay < kMaxRetryMs; ++i) delay *= 2;
  return delay < kMaxRetryMs ? delay : kMaxRetryMs;
}

}  // namespace errorpage
