#pragma once
// Access to the script of the page a browser shows: calls a global function
// of the page by name with string arguments cut from one text.
//
// UI thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/webbrowser.h"

class CWebPage {
 public:
  static constexpr std::size_t kMaxArgs = 8;

  CWebPage() = default;
  CWebPage(const CWebPage&) = delete;
  CWebPage& operator=(const CWebPage&) = delete;

  // Speaks for whatever page `browser` shows from now on; it may go before
  // this object. A null browser keeps the one held so far and records an
  // error.
  bool Attach(CWebBrowser* browser);
  // Calls the page function `function` (program text, GBK) with the parts of
  // `args` (GBK) between commas as string arguments, in order. Nothing when
  // there is no browser, the page has no such function or the call fails.
  std::optional<ScriptValue> CallScriptFunction(std::string_view function, std::string_view args);
  const std::string& GetLastError() const { return m_lastError; }

  // The parts between commas: empty parts skipped, at most kMaxArgs.
  static std::vector<std::string> SplitArgs(std::string_view text);

 private:
  void RecordError(const char* detail) { m_lastError = std::string("JSCall Error:\n") + detail; }

  std::weak_ptr<CWebBrowser> m_browser;
  bool m_attached = false;
  std::string m_lastError;
};
