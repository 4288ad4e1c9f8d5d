// The parts of fw::Window that stand on the framework alone: the message
// map's defaults, child events, relations between windows and the default
// background. Each backend adds creation, geometry, state and painting.
#include "platform/window.h"

#include <algorithm>

namespace fw {

// A WM_COMMAND that OnCommand accepts ends here with 0; a refused one goes on to DefWindowProc
// like the other messages.
LRESULT Window::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && OnCommand(wParam, lParam)) return 0;
  return DefWindowProc(msg, wParam, lParam);
}

bool Window::PreTranslateMessage(MSG*) { return false; }
bool Window::OnCommand(WPARAM, LPARAM) { return false; }
HBRUSH Window::OnCtlColor(DC*, Window*, UINT) { return nullptr; }

LRESULT Window::EraseBackground(DC* dc) {
  if (!dc) return 0;
  // Only dialog windows are asked for a brush. The default OnCtlColor returns null, which leads to
  // the button-face colour.
  HBRUSH brush = IsDialogWindow() ? OnCtlColor(dc, this, CTLCOLOR_DLG) : nullptr;
  if (brush && brush->IsValid()) dc->FillRect(GetClientRect(), brush);
  else dc->FillSolidRect(GetClientRect(), GetSysColor(COLOR_BTNFACE));
  return 1;
}

// Stamps the event with this window's ID and address, then hands it to the owner or parent. False
// means there was no receiver with a live window, or it did not handle the event.
bool Window::FireChildEvent(ChildEvent& ev) {
  ev.controlId = m_id;
  ev.source = this;
  Window* owner = m_toplevel ? m_owner : m_parent;
  return owner && owner->m_hwnd ? owner->OnChildEvent(ev) : false;
}

bool Window::OnChildEvent(ChildEvent& ev) {
  auto it = m_sinks.find({ev.controlId, ev.eventId});
  // An empty sink counts as none, so storing one through SetEventSink switches the event off.
  if (it == m_sinks.end() || !it->second) return false;
  it->second(ev);
  return true;
}

void Window::SetEventSink(int controlId, int eventId, EventSink sink) {
  m_sinks[{controlId, eventId}] = std::move(sink);
}

Window* Window::GetParent() const { return m_toplevel ? m_owner : m_parent; }

Window* Window::GetTopLevelParent() {
  // Gives null when a child's chain of parents was cut by their destruction.
  Window* w = this;
  while (w && !w->m_toplevel) w = w->m_parent;
  return w;
}

Window* Window::GetDlgItem(int id) const {
  for (Window* c : m_children) {
    if (c->m_id == id) return c;
  }
  return nullptr;
}

// Groups follow the order of m_children and start at a WS_GROUP style. With A (group), B, C, D
// (group), B leads to C, C wraps to A, and D, alone in its group, returns itself.
Window* Window::GetNextDlgGroupItem(Window* ctl) const {
  auto it = std::find(m_children.begin(), m_children.end(), ctl);
  if (it == m_children.end()) return nullptr;
  size_t i = size_t(it - m_children.begin());
  size_t start = i;
  while (start > 0 && !(m_children[start]->m_style & WS_GROUP)) --start;
  size_t end = i + 1;
  while (end < m_children.size() && !(m_children[end]->m_style & WS_GROUP)) ++end;
  return i + 1 < end ? m_children[i + 1] : m_children[start];
}

}  // namespace fw
