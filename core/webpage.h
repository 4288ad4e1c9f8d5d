#pragma once
// Access to the script of a page shown in a browser: calls a global function
// of the page by name with string arguments.
//
// UI thread only.
#include <string>

#include "platform/dispatch.h"
#include "ui/webbrowser.h"

class CWebPage {
 public:
  CWebPage() = default;
  virtual ~CWebPage() = default;
  CWebPage(const CWebPage&) = delete;
  CWebPage& operator=(const CWebPage&) = delete;

  // Holds the document `pDisp` (the browser's Document). A null document
  // keeps the one held so far and records an error.
  bool AttachDocument(fw::IDispatch* pDisp);
  bool GetScriptDispatch(fw::ComPtr<fw::IDispatch>& script);
  // Calls the page function `function` (system code page text) with the
  // parts of `args` between commas as string arguments, in order; empty
  // parts are skipped, at most 8 are passed. `args` is cut in place. False
  // when there is no document, the page has no such function, or the call
  // fails; `result`, when given, receives the function's value.
  bool CallScriptFunction(const char* function, fw::VARIANT* result, char* args);
  void RecordError(const char* detail) { m_strLastError = std::string("JSCall Error:\n") + detail; }
  const std::string& GetLastError() const { return m_strLastError; }

 protected:
  static constexpr int kMaxArgs = 8;
  fw::ComPtr<IHTMLDocument2> m_spDoc;
  std::string m_strLastError;
  fw::VARIANT m_vaArgs[16];
};
