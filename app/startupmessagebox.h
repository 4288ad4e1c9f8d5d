#pragma once
#include <string_view>

namespace app {

// How the client shows a start-up failure: a message box without owner, OK
// only, caption "启动失败". Installed as the start-up failure presenter.
void ShowStartupFailureBox(std::string_view text);

}  // namespace app
