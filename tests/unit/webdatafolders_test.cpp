// Which folders an executable's web data goes to, by its file name.
#include <glib.h>
#include <gtest/gtest.h>

#include "package/webdatafolders.h"

namespace {

TEST(WebDataFoldersTest, EveryFileNameHasFoldersOfItsOwnAndPlainNamesKeepTheirs) {
  const std::string data = g_get_user_data_dir(), cache = g_get_user_cache_dir();
  const struct {
    const char* path;
    const char* name;  // "" no folders
  } cases[] = {
      {"/opt/game/Launcher", "Launcher"},  // the folder clients have always used
      {"/opt/game/Game.one", "Game.one"},
      {"/opt/game/Game.two", "Game.two"},
      {"/opt/game/archive.tar.gz", "archive.tar.gz"},
      {"/opt/game/.hidden", ".hidden"},
      {"Launcher.bin", "Launcher.bin"},
      {"/opt/game/", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const app::WebDataFolders folders = app::WebDataFoldersOf(c.path);
    if (*c.name) {
      EXPECT_EQ(folders.data, data + "/" + c.name);
      EXPECT_EQ(folders.cache, cache + "/" + c.name);
    } else {
      EXPECT_EQ(folders.data, "");
      EXPECT_EQ(folders.cache, "");
    }
  }
}

}  // namespace
