#pragma once
#include <string_view>

namespace app {

// A start-up failure: written to standard error (so a run without a display,
// or a script, sees it too) and shown in a message box without owner, OK
// only, caption "启动失败". The text is UTF-8.
void ReportStartupFailure(std::string_view text);

// A start-up failure that shows no message box: standard error only.
void LogStartupFailure(std::string_view text);

}  // namespace app
