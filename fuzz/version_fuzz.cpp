// The version-file line as the update check reads it.
#include <cstdint>
#include <string>

#include "update/updatetask.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
  const auto [main, minor] = UpdateTask::ParseVersion(text.c_str());
  // A version is never newer than itself.
  if (UpdateTask::IsNewerVersion(main, minor, main, minor)) __builtin_trap();
  return 0;
}
