// The environment of programs this program starts (document and help viewers, map and video
// openers): this process's environment without its secrets, so a password given to us in a
// variable (the mail password, PLR_SMTP_PASSWORD) never reaches another program. Every launch
// passes ChildEnvironment().data() to posix_spawn instead of environ.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plr::core {

// A variable that holds a secret: PLR_SMTP_PASSWORD, any name containing PASSWORD, PASSWD or
// SECRET (in any case), and our own tokens (PLR_ names containing TOKEN).
bool IsSecretVariable(std::string_view name);

class ChildEnvironment {
 public:
  // A copy of the environment as it is now, without the secret variables.
  ChildEnvironment();
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;
  // "NAME=value" entries ending in nullptr, for posix_spawn and exec; valid while this object lives.
  char** data() { return pointers_.data(); }
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace plr::core
