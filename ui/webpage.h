#pragma once
// Access to the script of the page a browser shows: calls a global function
// of the page by name with the values given.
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
  CWebPage() = default;
  CWebPage(const CWebPage&) = delete;
  CWebPage& operator=(const CWebPage&) = delete;

  // Speaks for whatever page `browser` shows from now on; it may go before
  // this object. A null browser keeps the one held so far and records an
  // error.
  bool Attach(CWebBrowser* browser);
  // Calls the page function `function` with `args`, in order. Nothing when
  // there is no browser, the page has no such function or the call fails.
  std::optional<ScriptValue> CallScriptFunction(std::string_view function, const std::vector<ScriptValue>& args);
  const std::string& GetLastError() const { return m_lastError; }

 private:
  void RecordError(const char* detail) { m_lastError = std::string("JSCall Error:\n") + detail; }

  std::weak_ptr<CWebBrowser> m_browser;
  bool m_attached = false;
  std::string m_lastError;
};
