// Base64 (RFC 4648, with padding) for keeping bytes in text fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plr::siblings::detail {

std::string Base64Encode(std::string_view bytes);
// nullopt when the text is not base64.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace plr::siblings::detail
