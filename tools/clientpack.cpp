// clientpack: packs an operator's skin folder onto a copy of the client.
//   clientpack pack SKIN_DIR -o OUTPUT [--client PATH]
//   clientpack list PACKED
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "app/packagearchive.h"
#include "app/shortcut.h"
#include "tools/zipwriter.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::cerr << "usage: clientpack pack SKIN_DIR -o OUTPUT [--client PATH]\n"
               "       clientpack list PACKED\n"
               "SKIN_DIR holds config/cg.txt and the pictures it names; OUTPUT becomes a copy of\n"
               "the client (default: the Launcher beside clientpack) with SKIN_DIR/config appended.\n";
  return 2;
}

int Error(const std::string& text) {
  std::cerr << "clientpack: " << text << "\n";
  return 1;
}

int Pack(const std::string& skinDir, const std::string& output, std::string client) {
  std::error_code ec;
  if (!fs::is_directory(skinDir, ec)) return Error("no such folder: " + skinDir);
  const fs::path config = fs::path(skinDir) / "config";
  if (!fs::is_regular_file(config / "cg.txt", ec))
    return Error(skinDir + " holds no config/cg.txt: a skin folder holds config/cg.txt and its pictures");
  if (client.empty()) client = (fs::path(shortcut::ExecutablePath()).parent_path() / "Launcher").string();
  if (!fs::is_regular_file(client, ec)) return Error("no client executable at " + client + " (use --client)");

  std::vector<pack::ZipEntry> entries;
  for (auto it = fs::recursive_directory_iterator(config, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) return Error("cannot read " + it->path().string());
    pack::ZipEntry entry;
    entry.name = "config/" + fs::relative(it->path(), config).generic_string();
    entry.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    entries.push_back(std::move(entry));
  }
  if (ec) return Error("cannot list " + config.string() + ": " + ec.message());
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });

  char zipTemplate[] = "/tmp/clientpack-XXXXXX";
  const int fd = mkstemp(zipTemplate);
  if (fd < 0) return Error("cannot create a temporary file");
  close(fd);
  std::string error;
  const bool ok = pack::WriteZip(zipTemplate, entries, &error) && pack::AppendPackage(client, zipTemplate, output, &error);
  unlink(zipTemplate);
  if (!ok) return Error(error);
  std::cout << "packed " << entries.size() << " files of " << config.string() << " onto " << client << " as "
            << output << "\n";
  return 0;
}

int List(const std::string& packed) {
  std::error_code ec;
  if (!fs::is_regular_file(packed, ec)) return Error("no such file: " + packed);
  PackageArchive archive;
  if (!archive.OpenFile(packed)) return Error(packed + " carries no readable configuration package");
  for (const auto& [name, size] : archive.ListEntries()) std::cout << size << "\t" << name << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  if (args[0] == "list") return args.size() == 2 ? List(args[1]) : Usage();
  if (args[0] != "pack") return Usage();
  std::string skin, output, client;
  for (size_t i = 1; i < args.size(); ++i) {
    if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size()) output = args[++i];
    else if (args[i] == "--client" && i + 1 < args.size()) client = args[++i];
    else if (skin.empty() && !args[i].empty() && args[i][0] != '-') skin = args[i];
    else return Usage();
  }
  if (skin.empty() || output.empty()) return Usage();
  return Pack(skin, output, client);
}
