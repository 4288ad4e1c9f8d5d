#pragma once
// Push buttons, owner-drawn or plain, with the usual button behaviour: press
// captures the mouse and pushes, moving off un-pushes, releasing over the
// button sends WM_COMMAND(MAKEWPARAM(id, BN_CLICKED), hwnd) to the parent;
// the space bar pushes and clicks. Tooltips.
#include <string>
#include <string_view>

#include "platform/window.h"

namespace fw {

struct DRAWITEMSTRUCT {
  UINT CtlType = 4;  // ODT_BUTTON
  UINT CtlID = 0;
  UINT itemAction = 1;  // ODA_DRAWENTIRE
  UINT itemState = 0;   // ODS_ bits
  Window* hwndItem = nullptr;
  DC* hDC = nullptr;
  Rect rcItem;
};

class Button : public Window {
 public:
  Button() = default;
  // A child button; style is typically WS_CHILD | WS_VISIBLE plus BS_ bits.
  bool Create(std::string_view captionUtf8, DWORD style, const Rect& rect, Window* parent, int id);

  // BST_PUSHED / BST_CHECKED / BST_FOCUS bits.
  UINT GetState() const;
  void SetState(bool pushed);  // repaints when it changes
  int GetCheck() { return int(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, WPARAM(check)); }
  DWORD GetButtonStyle() const { return GetStyle() & 0xFF; }
  void SetButtonStyle(DWORD bs);

  // Called to paint a BS_OWNERDRAW button.
  virtual void DrawItem(DRAWITEMSTRUCT* dis);

  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Click();
  bool m_pushed = false;
  bool m_tracking = false;  // pressed by the left button or space
  int m_check = 0;
};

// A tooltip for one or more windows.
class ToolTipCtrl {
 public:
  bool Create(Window* parent);
  bool IsCreated() const { return m_created; }
  bool AddTool(Window* wnd, std::string_view textUtf8);
  void UpdateTipText(std::string_view textUtf8, Window* wnd);
  void Activate(bool active);
  std::string GetText() const { return m_text; }
  bool IsActive() const { return m_active; }
  void DestroyWindow();

 private:
  bool m_created = false;
  bool m_active = false;
  Window* m_tool = nullptr;
  std::string m_text;
#ifdef _WIN32
  HWND m_tip = nullptr;  // the common controls' tooltip window
#endif
};

}  // namespace fw
