// Fuzz target: list format strings. Any input parses or is refused with a message; what parses
// writes back (ToString) to a format that parses again into the same format (written again, the
// same text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ui/list_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto format = plr::ui::ListFormat::Parse(text, &error);
  if (!format) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::string written = format->ToString();
  auto again = plr::ui::ListFormat::Parse(written, &error);
  if (!again || again->ToString() != written) std::abort();
  return 0;
}
