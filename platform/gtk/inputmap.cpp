/*
 * Translates GDK key values and modifier state into Win32-style codes, and goes the other way for
 * cursor ids and hit-test codes, which become cursor names and GDK window edges. The functions are
 * stateless lookups that do not call one another. Each has its own answer for input it does not
 * know: 0, no bits, "default" or -1.
 */
#include "platform/inputmap.h"

#include <gdk/gdk.h>

// IDC_ numbers live with the window class.
#include "platform/window.h"

namespace fw::input {

// The ranges work by offset because GDK numbers these keys consecutively. Both letter cases fold
// to the capital: GDK_KEY_c is 2 past GDK_KEY_a and gives 'A' + 2, which is 'C'. A key without a
// mapping gives 0.
UINT VkFromKeyval(unsigned keyval) {
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return VK_F1 + (keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  switch (keyval) {
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Delete: return VK_DELETE;
    case GDK_KEY_Left: return VK_LEFT;
    case GDK_KEY_Up: return VK_UP;
    case GDK_KEY_Right: return VK_RIGHT;
    case GDK_KEY_Down: return VK_DOWN;
    case GDK_KEY_Prior: return 0x21;
    case GDK_KEY_Next: return 0x22;
    case GDK_KEY_End: return 0x23;
    case GDK_KEY_Home: return 0x24;
    case GDK_KEY_Insert: return 0x2D;
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: return VK_MENU;
    default: return 0;
  }
}

WPARAM MouseKeys(unsigned state) {
  WPARAM mk = 0;
  if (state & GDK_BUTTON1_MASK) mk |= MK_LBUTTON;
  // GDK counts the right button as 3 and the middle one as 2.
  if (state & GDK_BUTTON3_MASK) mk |= MK_RBUTTON;
  if (state & GDK_BUTTON2_MASK) mk |= MK_MBUTTON;
  if (state & GDK_SHIFT_MASK) mk |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) mk |= MK_CONTROL;
  return mk;
}

const char* CursorName(int idc) {
  switch (idc) {
    case IDC_IBEAM: return "text";
    case IDC_WAIT: return "wait";
    case IDC_SIZENWSE: return "nwse-resize";
    case IDC_SIZENESW: return "nesw-resize";
    case IDC_SIZEWE: return "ew-resize";
    case IDC_SIZENS: return "ns-resize";
    case IDC_SIZEALL: return "move";
    case IDC_HAND: return "pointer";
    default: return "default";
  }
}

// The miss value is -1 because 0 is a real edge, GDK_WINDOW_EDGE_NORTH_WEST.
int EdgeForHit(int hit) {
  switch (hit) {
    case HTLEFT: return GDK_WINDOW_EDGE_WEST;
    case HTRIGHT: return GDK_WINDOW_EDGE_EAST;
    case HTTOP: return GDK_WINDOW_EDGE_NORTH;
    case HTBOTTOM: return GDK_WINDOW_EDGE_SOUTH;
    case HTTOPLEFT: return GDK_WINDOW_EDGE_NORTH_WEST;
    case HTTOPRIGHT: return GDK_WINDOW_EDGE_NORTH_EAST;
    case HTBOTTOMLEFT: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case HTBOTTOMRIGHT: return GDK_WINDOW_EDGE_SOUTH_EAST;
    default: return -1;
  }
}

}  // namespace fw::input
