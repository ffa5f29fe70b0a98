// Pictures: any picture and any text through Deformat, and what a time picture shows read back
// through the same picture. Input: the picture, a newline, the text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/core/picture.h"

using namespace plr::core;  // NOLINT(google-build-using-namespace)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = input.find('\n');
  const std::string_view picture = input.substr(0, nl);
  const std::string_view text = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
  if (picture.size() > 64) return 0;
  (void)Picture::Parse(picture);
  if (const auto value = Deformat(text, picture)) (void)Format(*value, picture);
  (void)DeformatNumber(text);
  (void)DeformatDate(text, picture);
  // A time picture reads back what it shows.
  if (Picture::Parse(picture).kind == Picture::Kind::kTime) {
    if (const auto t = DeformatTime(text, picture)) {
      const std::string shown = FormatTime(*t, picture);
      const auto back = DeformatTime(shown, picture);
      if (!t->IsNone() && !back) std::abort();
    }
  }
  return 0;
}
