// Dialogs on the framework: templates, the modal run on the backend's nested
// loop, the dialog manager's keys and commands.
#include "platform/dialog.h"

#include <map>

#include "platform/backend.h"

namespace fw {

namespace {
// Built on first use, so templates can be registered during static initialisation of other source
// files.
std::map<UINT, DialogTemplate>& Templates() {
  static std::map<UINT, DialogTemplate> templates;
  return templates;
}
}  // namespace

void RegisterDialogTemplate(UINT id, const DialogTemplate& tmpl) { Templates()[id] = tmpl; }

// Returns a copy; an unknown id gives a default template, not an error.
DialogTemplate GetDialogTemplate(UINT id) {
  auto it = Templates().find(id);
  return it == Templates().end() ? DialogTemplate{} : it->second;
}

Dialog::Dialog(UINT templateId, Window* parent) : m_templateId(templateId), m_parentWnd(parent) {}

Dialog::~Dialog() = default;

bool Dialog::Create() { return CreateFromTemplate(nullptr); }

bool Dialog::CreateWithOwner(const Rect& rect) { return CreateFromTemplate(&rect); }

// The window is created hidden, so WM_INITDIALOG can fill it before it is seen. That handler may
// destroy the window, which counts as failure, or call EndDialog, which counts as success but
// leaves it unshown.
bool Dialog::CreateFromTemplate(const Rect* rect) {
  const DialogTemplate t = GetDialogTemplate(m_templateId);
  m_ended = false;
  if (!CreateEx(t.exStyle, t.captionUtf8, t.style & ~WS_VISIBLE, rect ? *rect : t.rect, m_parentWnd, 0)) return false;
  HWND keep = GetSafeHwnd();
  SendMessage(WM_INITDIALOG);
  if (!FromHandle(keep)) return false;
  if (m_ended) return true;
  if (rect) ShowWithOwner();
  else if (t.style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return true;
}

int Dialog::DoModal() {
  // Set before Create, because OnInitDialog may already call EndDialog with the real result. It
  // stays -1 when the window goes without EndDialog.
  m_result = -1;
  if (!Create()) return -1;
  HWND keep = GetSafeHwnd();
  // The owner takes no input while its modal dialog runs.
  Window* owner = GetOwner();
  const HWND ownerHwnd = owner ? owner->GetSafeHwnd() : nullptr;
  // An owner that was already disabled, say by another modal dialog, is left that way at the end.
  const bool disableOwner = owner && owner->IsWindowEnabled();
  if (disableOwner) owner->EnableWindow(false);
  if (!m_ended) {
    ShowWindow(SW_SHOW);
    m_modalRunning = true;
    void* loop = backend::NewModalLoop();
    // From here on EndDialog and WM_DESTROY can stop the loop.
    m_loop = loop;
    // The window may have gone (destroyed from outside): stop then too.
    if (!m_ended && FromHandle(keep)) backend::RunModalLoop(loop);
    m_loop = nullptr;
    backend::FreeModalLoop(loop);
    m_modalRunning = false;
  }
  // The owner is enabled before the dialog is destroyed, so it can take the activation back. Its
  // handle is looked up first, as it may have gone during the run.
  if (disableOwner && FromHandle(ownerHwnd)) owner->EnableWindow(true);
  if (FromHandle(keep)) DestroyWindow();
  return m_result;
}

// With a loop running this only asks it to quit, and DoModal then destroys the window. Without
// one, as for a modeless dialog or inside OnInitDialog, the window is hidden but still exists.
void Dialog::EndDialog(int result) {
  m_result = result;
  m_ended = true;
  if (m_loop) {
    backend::QuitModalLoop(m_loop);
  } else if (!m_modalRunning && IsAlive()) {
    ShowWindow(SW_HIDE);
  }
}

bool Dialog::OnCommand(WPARAM wParam, LPARAM) {
  if (HIWORD(wParam) != BN_CLICKED) return false;
  if (LOWORD(wParam) == unsigned(IDOK)) {
    OnOK();
    return true;
  }
  if (LOWORD(wParam) == unsigned(IDCANCEL)) {
    OnCancel();
    return true;
  }
  return false;
}

// Enter and Escape work from any child of this dialog, whichever has the focus. They travel as
// WM_COMMAND, so OnCommand treats them like clicks on the IDOK and IDCANCEL buttons.
bool Dialog::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN) return false;
  Window* target = FromHandle(msg->hwnd);
  if (!target || target->GetTopLevelParent() != this) return false;
  if (msg->wParam == VK_RETURN) {
    SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
    return true;
  }
  if (msg->wParam == VK_ESCAPE) {
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    return true;
  }
  return false;
}

LRESULT Dialog::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      OnInitDialog();
      return 1;
    case WM_CLOSE:
      // Closing takes the cancel path, so OnCancel decides what happens to the window.
      SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
      return 0;
    case WM_DESTROY:
      // A modal run cannot outlive its window.
      if (m_loop) backend::QuitModalLoop(m_loop);
      return 0;
    default:
      return Window::DefWindowProc(msg, wParam, lParam);
  }
}

}  // namespace fw
