// clientpack: the operator's tool around a client and its skin.
#include <iostream>
#include <string>
#include <vector>

#include "tools/commands.h"

#ifndef CLIENTPACK_VERSION
// Turns the first argument into a call of one command function and passes the remaining arguments
// on unchanged. The command's result becomes the exit code. A missing or unknown command prints
// the usage text to standard error and exits with 2. The value here is the fallback when the build
// defines no version.
#define CLIENTPACK_VERSION "0"
#endif

namespace {

// Hands `code` back so that a caller can print and leave in one statement: help goes to standard
// output with 0, misuse to standard error with 2.
int Usage(std::ostream& out, int code) {
  out << "usage: clientpack lint SKIN_DIR|PACKED\n"
         "       clientpack preview SKIN_DIR|PACKED -o DIR [--work-area WxH]\n"
         "       clientpack pack SKIN_DIR -o OUTPUT [--client PATH | --windows] [--force]\n"
         "       clientpack release PACKED --key SECRET_KEY -o DIR\n"
         "       clientpack unpack PACKED -o DIR\n"
         "       clientpack version PACKED\n"
         "       clientpack list PACKED\n"
         "       clientpack --help | --version\n"
         "\n"
         "lint     checks a skin folder or a packed client as the client reads it; exit 1 on errors\n"
         "preview  writes launcher.png, game-normal.png and game-maximized.png without a display\n"
         "         (the maximized window fills the work area, default 1920x1040)\n"
         "pack     checks SKIN_DIR, then appends SKIN_DIR/config to a copy of the client (default:\n"
         "         the Launcher beside clientpack, else ../lib/microclient/Launcher; with --windows\n"
         "         Launcher.exe there, the Windows client); --force packs despite errors. Sign a\n"
         "         Windows client (osslsigncode) after packing, never before\n"
         "release  copies PACKED to DIR under the exeUrl file name, signs it with minisign\n"
         "         (trusted comment version:X.Y) and writes DIR/version.txt\n"
         "unpack   writes the skin folder back out of a packed client\n"
         "version  prints the version the packed client is configured with\n"
         "list     lists the package's entries and sizes\n"
         "See clientpack(1).\n";
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage(std::cerr, 2);
  // Has to be a copy: the erase below shifts the vector, and a reference would then name the next
  // argument.
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") return Usage(std::cout, 0);
  if (command == "--version") {
    std::cout << "clientpack " << CLIENTPACK_VERSION << "\n";
    return 0;
  }
  // Stays negative when no name below matches, which the last line turns into the usage text. A
  // command that itself returns a negative value would end there too, so commands should return 0
  // or more.
  int code = -1;
  if (command == "pack") code = pack::PackCommand(args);
  else if (command == "list") code = pack::ListCommand(args);
  else if (command == "lint") code = pack::LintCommand(args);
  else if (command == "unpack") code = pack::UnpackCommand(args);
  else if (command == "version") code = pack::VersionCommand(args);
  else if (command == "release") code = pack::ReleaseCommand(args);
  else if (command == "preview") code = pack::PreviewCommand(args);
  return code < 0 ? Usage(std::cerr, 2) : code;
}
