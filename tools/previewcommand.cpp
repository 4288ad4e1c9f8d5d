// preview: the skin's windows as PNG files, without a display.
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "tools/commands.h"
#include "tools/preview.h"

namespace fs = std::filesystem;

namespace pack {

// Checks the arguments and the configuration before it creates the output folder, so a refused
// skin leaves nothing behind. Each path is printed once its file is written.
int PreviewCommand(const std::vector<std::string>& args) {
  std::string source, output;
  int workWidth = 1920, workHeight = 1040;
  for (size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size()) {
      output = args[++i];
    } else if (args[i] == "--work-area" && i + 1 < args.size()) {
      char x = 0;
      // All three conversions must succeed with an 'x' between the numbers: "1920,1040" reads
      // three values but fails on the comma, and "1920x" reads only two. The bounds keep both
      // sides between 1 and 16384, since they become the size of a drawing surface.
      if (std::sscanf(args[++i].c_str(), "%d%c%d", &workWidth, &x, &workHeight) != 3 || x != 'x' || workWidth < 1 ||
          workHeight < 1 || workWidth > 16384 || workHeight > 16384) {
        return Fail("--work-area takes WIDTHxHEIGHT, such as 1920x1040");
      }
    } else if (source.empty() && !args[i].empty() && args[i][0] != '-') {
      source = args[i];
    } else {
      return -1;
    }
  }
  if (source.empty() || output.empty()) return -1;
  std::string error;
  auto skin = SkinPackage::Open(source, &error);
  if (!skin) return Fail(error);
  // Open also returns packages whose cg.txt does not load or parse; painting from such a
  // configuration would show windows no player gets to see.
  if (!skin->Loaded()) return Fail(source + ": the client would refuse this configuration (run clientpack lint)");
  std::error_code ec;
  fs::create_directories(output, ec);
  if (ec) return Fail("cannot create " + output + ": " + ec.message());

  const GlobalConfig& g = skin->Config().GetGlobal();
  // The restored window never gets smaller than the minimum, which the work area caps.
  const int normalWidth = std::min(g.minGameWidth, workWidth), normalHeight = std::min(g.minGameHeight, workHeight);
  struct Shot {
    const char* name;
    std::unique_ptr<fw::DC> dc;
  };
  // The contexts are painted here in list order and owned by the array. The maximized window takes
  // the whole work area.
  Shot shots[] = {
      {"launcher.png", PaintLauncherPreview(*skin, &error)},
      {"game-normal.png", PaintGamePreview(*skin, normalWidth, normalHeight, false, &error)},
      {"game-maximized.png", PaintGamePreview(*skin, workWidth, workHeight, true, &error)},
  };
  for (auto& shot : shots) {
    if (!shot.dc) return Fail(source + ": " + error);
    const std::string path = (fs::path(output) / shot.name).string();
    if (!WritePng(*shot.dc, path, &error)) return Fail(error);
    std::cout << path << "\n";
  }
  return 0;
}

}  // namespace pack
