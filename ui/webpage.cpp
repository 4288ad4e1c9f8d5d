/*
 * Forwards page function calls to a browser held weakly: a call before any successful Attach
 * records an error, while one after the browser has gone returns nothing and records none.
 */
#include "ui/webpage.h"

bool CWebPage::Attach(CWebBrowser* browser) {
  if (!browser) {
    RecordError("NULL pointer");
    return false;
  }
  m_browser = browser->GetWeakPtr();
  m_attached = true;
  return true;
}

std::optional<ScriptValue> CWebPage::CallScriptFunction(std::string_view function, const std::vector<ScriptValue>& args) {
  if (!m_attached) {
    RecordError("NULL pointer");
    return std::nullopt;
  }
  const std::shared_ptr<CWebBrowser> browser = m_browser.lock();
  if (!browser) return std::nullopt;  // the browser is gone
  return browser->CallPageFunction(function, args);
}
