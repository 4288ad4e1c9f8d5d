/*
 * Fits the message box to the one-argument form a presenter takes.
 */
#include "app/startupmessagebox.h"

#include "platform/msgbox.h"

namespace app {

void ShowStartupFailureBox(std::string_view text) {
  fw::MessageBox(nullptr, text, "启动失败", fw::MB_OK);
}

}  // namespace app
