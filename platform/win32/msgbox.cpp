// Message boxes are the system's own (MessageBoxW with the flags as given).
// windows.h is kept out of this file: its MessageBox, IDOK and MB_OK macros
// would replace the framework's names.
#include "platform/msgbox.h"

#include "platform/win32/wide.h"

namespace fw {

namespace {
MessageBoxResponder& Responder() {
  static MessageBoxResponder responder;
  return responder;
}
}  // namespace

void SetMessageBoxResponder(MessageBoxResponder responder) { Responder() = std::move(responder); }

int MessageBox(HWND owner, std::string_view text, std::string_view caption, unsigned type) {
  MessageBoxRequest request{std::string(text), std::string(caption), type, owner};
  if (Responder()) return Responder()(request);
  // No framework window is a system window on this backend yet: every box
  // is shown without owner.
  return win32::SystemMessageBox(request.text, request.caption, type) == IDOK ? IDOK : IDCANCEL;
}

}  // namespace fw
