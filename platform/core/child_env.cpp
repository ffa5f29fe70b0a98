/*
 * Copies the process environment entry by entry, leaving out those whose name IsSecretVariable
 * matches, then builds the null-terminated pointer array over the copies.
 */
#include "platform/core/child_env.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace plr::core {

bool IsSecretVariable(std::string_view name) {
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (upper == "PLR_SMTP_PASSWORD") return true;
  for (const char* word : {"PASSWORD", "PASSWD", "SECRET"}) {
    if (upper.find(word) != std::string::npos) return true;
  }
  // Tokens of our own (PLR_...TOKEN...); the desktop's own tokens (XDG_ACTIVATION_TOKEN) pass.
  return upper.rfind("PLR_", 0) == 0 && upper.find("TOKEN") != std::string::npos;
}

ChildEnvironment::ChildEnvironment() {
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // Without an '=' this is npos, and the whole entry is taken as the name.
    const std::size_t eq = entry.find('=');
    if (IsSecretVariable(entry.substr(0, eq))) continue;
    entries_.emplace_back(entry);
  }
  pointers_.reserve(entries_.size() + 1);
  // Pointers are taken only once entries_ is complete, as its growth would move the strings.
  for (auto& s : entries_) pointers_.push_back(s.data());
  pointers_.push_back(nullptr);
}

}  // namespace plr::core
