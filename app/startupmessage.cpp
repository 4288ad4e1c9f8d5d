/*
 * Reports start-up failures, writing and flushing the line to standard error before the box opens,
 * so the log never waits for the player.
 */
#include "app/startupmessage.h"

#include <cstdio>
#include <string>

#include "platform/msgbox.h"

namespace app {

void LogStartupFailure(std::string_view text) {
  std::string line = "启动失败: " + std::string(text) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void ReportStartupFailure(std::string_view text) {
  LogStartupFailure(text);
  fw::MessageBoxUtf8(nullptr, text, "启动失败", fw::MB_OK);
}

}  // namespace app
