#pragma once
// The client's own page for a top document that could not be loaded or whose
// web process ended, and the schedule of its automatic retries. Pure: no
// engine, no display.
#include <string>
#include <string_view>

// Texts of the error page, as configured.
struct ErrorPage {
  std::string title;        // heading and document title
  std::string loadFailed;   // why, when the page could not be loaded
  std::string processGone;  // why, when the page's web process ended
  std::string retry;        // the button that loads the page again
};

namespace errorpage {

// `text` with &, <, >, " and ' written as character references.
std::string EscapeHtml(std::string_view text);

// Scheme, host and port of `address` ("http://s1.game.com:8080"), without
// user information, path, query or fragment: game addresses carry login
// tokens, which a page on screen must not show. Empty for an address
// without "://".
std::string ServerOf(std::string_view address);

// The whole page (UTF-8 texts; every text and the server escaped). Its
// button reloads the address the page stands in for by page script alone,
// so it works without the host bridge.
std::string Html(std::string_view title, std::string_view why, std::string_view retry, std::string_view address);

// Automatic retries after a failed load: the first after 2 s, each further
// one twice as late, at most 60 s apart.
constexpr int kFirstRetryMs = 2000;
constexpr int kMaxRetryMs = 60000;
// The delay before retry number `attempt` (0 is the first).
int RetryDelayMs(int attempt);

}  // namespace errorpage
