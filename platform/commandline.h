#pragma once
// Windows command lines: a process gets one string and its run-time library
// splits it into arguments by its own rules, so each argument must be quoted
// for those rules. Pure; used by the Win32 backend.
#include <string>
#include <string_view>

namespace fw {

// `arg` as one argument of a command line that CommandLineToArgvW and the C
// run-time split back into exactly `arg`: bare when it holds no blank and no
// quote, else in quotes with quotes escaped and backslashes doubled where
// they precede a quote (also the closing one).
std::string QuoteCommandLineArgument(std::string_view arg);

}  // namespace fw
