#pragma once
// The commands of clientpack, one per source file; each returns the exit code.
#include <string>
#include <vector>

namespace pack {

// Prints `text` to standard error prefixed with the tool's name; returns 1.
int Fail(const std::string& text);

int PackCommand(const std::vector<std::string>& args);
int ListCommand(const std::vector<std::string>& args);
int LintCommand(const std::vector<std::string>& args);
int UnpackCommand(const std::vector<std::string>& args);
int VersionCommand(const std::vector<std::string>& args);
int ReleaseCommand(const std::vector<std::string>& args);
int PreviewCommand(const std::vector<std::string>& args);

// Runs the lint checks on `path` and prints the findings; false on errors
// (and on a package that cannot be opened).
bool LintAndPrint(const std::string& path, bool quietWhenClean);

}  // namespace pack
