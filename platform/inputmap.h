#pragma once
// The tables between GDK's input vocabulary and the framework's: key values
// to VK codes, modifier state to MK_ flags, cursor shapes to theme names and
// hit codes to resize edges. Pure (no display), so they are tested on their own.
#include "platform/types.h"

namespace fw::input {

// VK code of a GDK key value; 0 for keys the framework does not report.
UINT VkFromKeyval(unsigned keyval);
// MK_ flags of a GDK modifier state.
WPARAM MouseKeys(unsigned state);
// Cursor theme name of an IDC_ number ("default" for unknown ones).
const char* CursorName(int idc);
// GdkWindowEdge of a resize hit code (HTLEFT..HTBOTTOMRIGHT); -1 for others.
int EdgeForHit(int hit);

}  // namespace fw::input
