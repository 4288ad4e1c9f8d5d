// Tooltips as GTK widget tooltips of the tool window.
#include <gtk/gtk.h>

#include "platform/button.h"

namespace fw {

// The tooltip belongs to the tool's own widget, so no window is made here: `parent` is only
// checked, and the flag lets AddTool and UpdateTipText work.
bool ToolTipCtrl::Create(Window* parent) {
  if (!parent || !parent->IsAlive()) return false;
  m_created = true;
  return true;
}

bool ToolTipCtrl::AddTool(Window* wnd, std::string_view text) {
  if (!m_created || !wnd || !wnd->GetClient()) return false;
  m_tool = wnd;
  m_text = std::string(text);
  gtk_widget_set_tooltip_text(wnd->GetClient(), m_text.c_str());
  // Setting a non-empty text turns the widget's tooltip on by itself, so the active state has to
  // be applied after the text, or an inactive tooltip would show.
  gtk_widget_set_has_tooltip(wnd->GetClient(), m_active);
  return true;
}

void ToolTipCtrl::UpdateTipText(std::string_view text, Window* wnd) {
  if (!m_created || !wnd || !wnd->GetClient()) return;
  m_text = std::string(text);
  gtk_widget_set_tooltip_text(wnd->GetClient(), m_text.c_str());
  gtk_widget_set_has_tooltip(wnd->GetClient(), m_active);
}

void ToolTipCtrl::Activate(bool active) {
  m_active = active;
  if (m_tool && m_tool->GetClient()) gtk_widget_set_has_tooltip(m_tool->GetClient(), active);
}

void ToolTipCtrl::DestroyWindow() {
  // A null text also switches the tooltip off in GTK.
  if (m_tool && m_tool->GetClient()) gtk_widget_set_tooltip_text(m_tool->GetClient(), nullptr);
  m_created = false;
  m_active = false;
  m_tool = nullptr;
}

}  // namespace fw
