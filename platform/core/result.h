// The answer of an operation that can fail for an expected reason (a refused message, a file that
// cannot be written): ok, or the message the user is shown.
#pragma once

#include <string>
#include <utility>

namespace plr::core {

struct Result {
  bool ok = false;
  std::string message;  // why it failed, for a message box; empty on success (and on a cancel)
  explicit operator bool() const { return ok; }
  static Result Ok() { return {true, {}}; }
  static Result Failed(std::string why) { return {false, std::move(why)}; }
};

}  // namespace plr::core
