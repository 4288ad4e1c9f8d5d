#pragma once
// Message boxes: modal ones (OK or OK/Cancel, answer returned) and notices
// that nothing waits for.
#include <functional>
#include <string>
#include <string_view>

#include "platform/message.h"

namespace fw {

constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr unsigned MB_TASKMODAL = 0x2000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// What a message box asks, in UTF-8, as the user would read it.
struct MessageBoxRequest {
  std::string text;
  std::string caption;
  unsigned type = MB_OK;
  HWND owner = nullptr;
};

// Test seam: when set, every message box is answered by the responder and no
// dialog is shown (a notice's answer is not used). Pass an empty function to
// show real dialogs again.
using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxResponder(MessageBoxResponder responder);

// Shows a modal box and returns IDOK or IDCANCEL. Texts are UTF-8. Without
// a display nothing can be asked: OK-only boxes answer IDOK, OK/Cancel boxes
// answer their default, IDCANCEL.
int MessageBox(HWND owner, std::string_view text, std::string_view caption, unsigned type);

// A notice: an OK-only box, kept above other windows (and its owner's, when
// given), that returns at once: no main loop is nested and nothing waits for
// the answer; OK or closing destroys it. Its text can be selected and copied
// (an address, a folder). Texts are UTF-8. Without a display: nothing.
void ShowNotice(HWND owner, std::string_view text, std::string_view caption);

}  // namespace fw
