/*
 * Routes start-up failure texts: an active capture's sink takes them alone, otherwise they go to
 * standard error and, when reported rather than just logged, to the presenter too.
 */
#include "package/startupmessage.h"

#include <cstdio>
#include <string>
#include <utility>

namespace app {

namespace {
std::function<void(std::string_view)>& Sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}
std::function<void(std::string_view)>& Presenter() {
  static std::function<void(std::string_view)> presenter;
  return presenter;
}
}  // namespace

// The former sink is kept and put back at the end, so captures can nest if they end in reverse
// order. An empty sink captures nothing.
StartupMessageCapture::StartupMessageCapture(std::function<void(std::string_view)> sink)
    : m_previous(std::exchange(Sink(), std::move(sink))) {}

StartupMessageCapture::~StartupMessageCapture() { Sink() = std::move(m_previous); }

void LogStartupFailure(std::string_view text) {
  if (Sink()) {
    Sink()(text);
    return;
  }
  std::string line = "启动失败: " + std::string(text) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void ReportStartupFailure(std::string_view text) {
  if (Sink()) {
    Sink()(text);
    return;
  }
  LogStartupFailure(text);
  if (Presenter()) Presenter()(text);
}

void SetStartupFailurePresenter(std::function<void(std::string_view)> presenter) {
  Presenter() = std::move(presenter);
}

}  // namespace app
