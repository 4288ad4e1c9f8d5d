#pragma once
// Dialogs: windows made from a template (by number), initialised through
// OnInitDialog, ended through EndDialog. A modal run is a nested main loop
// that returns the dialog's result; a modeless dialog is created with Create.
#include <string>

#include "platform/msgbox.h"
#include "platform/window.h"

namespace fw {

// What a dialog template describes: position and size in pixels (screen
// coordinates for toplevels), styles and caption.
struct DialogTemplate {
  Rect rect{0, 0, 320, 200};
  DWORD style = WS_CAPTION | WS_SYSMENU;
  DWORD exStyle = 0;
  std::string captionUtf8;
};
// Templates are registered by number before use; an unknown number gives
// the default template above.
void RegisterDialogTemplate(UINT id, const DialogTemplate& tmpl);
DialogTemplate GetDialogTemplate(UINT id);

class Dialog : public Window {
 public:
  Dialog(UINT templateId, Window* parent);
  ~Dialog() override;

  // Creates, initialises and shows the dialog, runs a nested main loop until
  // EndDialog, destroys the window and returns the result (-1 if the window
  // could not be created).
  virtual int DoModal();
  // Modeless: creates the window from the template with the stored parent as
  // owner and initialises it; shown when the template has WS_VISIBLE.
  bool Create();
  // Modeless, at `rect` (screen coordinates) instead of the template's, and
  // shown together with its owner (fw::Window::ShowWithOwner) instead of at once.
  bool CreateWithOwner(const Rect& rect);
  // Ends a modal run with `result` (a modeless dialog is hidden).
  virtual void EndDialog(int result);
  bool IsModalRunning() const { return m_modalRunning; }
  int GetResult() const { return m_result; }
  UINT GetTemplateId() const { return m_templateId; }
  Window* GetParentWindow() const { return m_parentWnd; }

  // Sets the dialog up once its window exists, before it shows. A part that
  // cannot be made is left out and the rest still shows (as a launcher
  // whose link picture is missing shows the links before it).
  virtual void OnInitDialog() {}
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

  // IDOK and IDCANCEL commands go to OnOK and OnCancel.
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The dialog manager's keys: Enter is IDOK, Escape IDCANCEL.
  bool PreTranslateMessage(MSG* msg) override;
  // WM_CLOSE becomes IDCANCEL.
  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  bool IsDialogWindow() const override { return true; }

 private:
  bool CreateFromTemplate(const Rect* rect);  // the template's rectangle when null

  UINT m_templateId;
  Window* m_parentWnd;
  bool m_modalRunning = false;
  void* m_loop = nullptr;  // the backend's nested loop of the modal run
  bool m_ended = false;
  int m_result = 0;
};

}  // namespace fw
