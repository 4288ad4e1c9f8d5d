// The front of message boxes: the test seam answers before any backend box.
#include "platform/msgbox.h"

#include "platform/backend.h"

namespace fw {

namespace {
// Sends a message box request to the installed responder or, when that is empty, to the backend.
// The responder is a function-local static, built on first use, so it can be set even during
// static initialization.
MessageBoxResponder& Responder() {
  static MessageBoxResponder responder;
  return responder;
}
}  // namespace

void SetMessageBoxResponder(MessageBoxResponder responder) { Responder() = std::move(responder); }

int MessageBox(HWND owner, std::string_view text, std::string_view caption, unsigned type) {
  const MessageBoxRequest request{std::string(text), std::string(caption), type, owner};
  // Runs on the caller's stack, and its result is returned unchecked.
  if (Responder()) return Responder()(request);
  return backend::ShowMessageBox(request);
}

void ShowNotice(HWND owner, std::string_view text, std::string_view caption) {
  const MessageBoxRequest request{std::string(text), std::string(caption), MB_OK, owner};
  if (Responder()) {
    Responder()(request);
    return;
  }
  backend::ShowNoticeBox(request);
}

}  // namespace fw
