/*
 * Finds an installed font by the characters it covers, and sets up a folder whose fontconfig
 * configuration names only chosen font files. A path that InstalledFontFile returns can be given
 * to PrivateFonts, which links to the file instead of copying it.
 */
#include "tests/support/fontsetup.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <filesystem>

namespace testsupport {

std::string InstalledFontFile(unsigned has, unsigned lacks) {
  FcPattern* all = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_CHARSET, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, all, objects);
  std::string found;
  for (int i = 0; fonts && i < fonts->nfont && found.empty(); ++i) {
    FcChar8* file = nullptr;
    FcCharSet* chars = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch) {
      continue;
    }
    if (FcCharSetHasChar(chars, has) && !(lacks && FcCharSetHasChar(chars, lacks))) {
      // The string belongs to the font set, so it is copied before the set is destroyed below.
      found = reinterpret_cast<const char*>(file);
    }
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(all);
  return found;
}

PrivateFonts::PrivateFonts(const std::vector<std::string>& fontFiles) {
  const std::string folder = m_dir / "fonts";
  std::filesystem::create_directories(folder);
  for (const std::string& file : fontFiles) {
    // Links carry the bare file name, so two fonts with the same name from different folders would
    // make this throw.
    std::filesystem::create_symlink(file, folder + "/" + std::filesystem::path(file).filename().string());
  }
  m_config = m_dir / "fonts.conf";
  WriteFile(m_config, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>" +
                          folder + "</dir>\n  <cachedir>" + (m_dir / "cache") + "</cachedir>\n</fontconfig>\n");
}

}  // namespace testsupport
