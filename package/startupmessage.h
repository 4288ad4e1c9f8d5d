#pragma once
#include <functional>
#include <string_view>

namespace app {

// A start-up failure: written to standard error (so a run without a display,
// or a script, sees it too) and handed to the presenter, which the client sets
// to a message box without owner, OK only, caption "启动失败". The text is
// UTF-8. The loaders report through here and show nothing themselves, so the
// packaging tool links them without any windowing code.
void ReportStartupFailure(std::string_view text);

// Sets who shows reported failures to the user; empty = standard error only.
void SetStartupFailurePresenter(std::function<void(std::string_view)> presenter);

// A start-up failure that shows no message box: standard error only.
void LogStartupFailure(std::string_view text);

// While alive, both functions above hand their text to `sink` instead of
// standard error and message boxes: the packaging tool reads packages with
// the client's own loader and reports what it says as text.
class StartupMessageCapture {
 public:
  explicit StartupMessageCapture(std::function<void(std::string_view)> sink);
  ~StartupMessageCapture();
  StartupMessageCapture(const StartupMessageCapture&) = delete;
  StartupMessageCapture& operator=(const StartupMessageCapture&) = delete;

 private:
  std::function<void(std::string_view)> m_previous;
};

}  // namespace app
