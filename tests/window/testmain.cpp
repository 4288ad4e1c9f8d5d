// The main of in-process window tests: GTK on X11, or a clear failure
// without a display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // discovery needs no display
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "window tests need an X display (scripts/test.sh starts Xvfb with a compositor)\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
