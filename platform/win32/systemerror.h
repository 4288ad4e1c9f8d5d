#pragma once
// The system's own words for an error code (GetLastError, LSTATUS, HRESULT).
#include <string>

namespace fw::win32 {

// The system's message for `code`, without its line end; "error N" when it
// has none.
std::string SystemMessage(unsigned long code);

// "0x80004005 (Unspecified error)": an HRESULT in hex with the system's
// message when it has one.
std::string HResultText(long hr);

}  // namespace fw::win32
