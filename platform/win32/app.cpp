// The application's run on Windows: the desktop is always there; the common
// controls (tooltips) are registered before any window is made.
#include "platform/app.h"

#include "platform/win32/winapi.h"

#include <commctrl.h>

namespace fw {

std::string App::NoDisplayReason() { return "no desktop"; }

int App::Run(int, char**) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  m_hasDisplay = true;
  InitInstance();
  return ExitInstance();
}

}  // namespace fw
