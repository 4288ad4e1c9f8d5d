#include "ui/webpage.h"

#include "platform/text.h"

bool CWebPage::Attach(CWebBrowser* browser) {
  if (!browser) {
    RecordError("NULL pointer");
    return false;
  }
  m_browser = browser->GetWeakPtr();
  m_attached = true;
  return true;
}

std::vector<std::string> CWebPage::SplitArgs(std::string_view text) {
  std::vector<std::string> parts;
  while (parts.size() < kMaxArgs) {
    const std::size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    if (!part.empty()) parts.emplace_back(part);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return parts;
}

std::optional<ScriptValue> CWebPage::CallScriptFunction(std::string_view function, std::string_view args) {
  if (!m_attached) {
    RecordError("NULL pointer");
    return std::nullopt;
  }
  const std::shared_ptr<CWebBrowser> browser = m_browser.lock();
  if (!browser) return std::nullopt;  // the browser is gone
  std::vector<ScriptValue> values;
  for (const std::string& part : SplitArgs(args)) values.emplace_back(fw::GbkToUtf8(part));
  return browser->CallPageFunction(fw::GbkToUtf8(function), values);
}
