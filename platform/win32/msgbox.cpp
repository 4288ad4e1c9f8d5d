// Message boxes are the system's own: MessageBoxW with the caller's flags.
#include <thread>

#include "platform/backend.h"
#include "platform/msgbox.h"
#include "platform/win32/wide.h"
#include "platform/win32/winapi.h"

namespace fw::backend {

int ShowMessageBox(const MessageBoxRequest& request) {
  const HWND owner = request.owner && ::IsWindow(request.owner) ? request.owner : nullptr;
  const int answer = MessageBoxW(owner, win32::Widen(request.text).c_str(), win32::Widen(request.caption).c_str(),
                                 request.type);
  return answer == IDOK ? IDOK : IDCANCEL;
}

void ShowNoticeBox(const MessageBoxRequest& request) {
  // A box on a thread of its own: this thread goes on at once, and no owner
  // is disabled while it shows. Ctrl+C in the box copies its text.
  std::thread([text = win32::Widen(request.text), caption = win32::Widen(request.caption)] {
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
  }).detach();
}

}  // namespace fw::backend
