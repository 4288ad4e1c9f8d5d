#include "platform/app.h"

#include <gtk/gtk.h>

#include <clocale>

#include "platform/trace.h"

namespace fw {

namespace {
App* g_app = nullptr;
}

App::App() { g_app = this; }

App::~App() {
  if (g_app == this) g_app = nullptr;
}

App* App::Get() { return g_app; }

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
