// The application's run on GTK: the X11 display, then InitInstance.
#include "platform/app.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/trace.h"

namespace fw {

std::string App::NoDisplayReason() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return "no X display: DISPLAY is not set";
  return std::string("no X display: cannot open the display \"") + name + "\"";
}

int App::Run(int argc, char** argv) {
  // The client places its own windows and shapes their input; only X11 lets it.
  MC_TRACE("main");
  gdk_set_allowed_backends("x11");
  m_hasDisplay = gtk_init_check(&argc, &argv);
  MC_TRACE("gtk_init");
  InitInstance();
  return ExitInstance();
}

}  // namespace fw
