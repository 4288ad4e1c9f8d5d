#pragma once
// The update check's version rules: the version file's line, the order of two
// versions and the version a release's signature vouches for. No worker, no
// network: the tests and the fuzzer call them alone.
#include <string>
#include <string_view>
#include <utility>

// The text of a version file that ParseVersion reads: its first line, read
// as fgets with a limit of 127 would (at most 126 bytes), without its line
// end (CR or LF) and ending at a NUL. A UTF-8 byte-order mark before it is
// skipped: editors add one, and it would read as no digits at all.
std::string VersionFileLine(std::string_view content);

// (main, minor) of a text such as "1.10": pieces split at runs of ".", each
// read like atoi (leading blanks, sign, digits); missing pieces give 0.
std::pair<int, int> ParseVersion(const char* text);

bool IsNewerVersion(int oldMain, int oldMin, int newMain, int newMin);

// "MAIN.MINOR" with at least two digits of minor ("1.02"), as releases name
// versions; ParseVersion reads it back as the same pair.
std::string FormatVersion(std::pair<int, int> version);

// The version a release's signature vouches for: the one field
// "version:MAIN.MINOR" (decimal digits, at most 9 each) among the blank-
// separated fields of its trusted comment. False when there is no such
// field, more than one, or its value is anything else.
bool ParseSignedVersion(const std::string& trustedComment, std::pair<int, int>& version);
