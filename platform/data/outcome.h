// The answer of an operation that can end in more than one expected way.
//
// An outcome is a value: a kind (the operation's own enumeration, whose `kOk` is success), the text
// to show when it is not ok, and, when a read or write failed, the thread's error state of that
// moment (so the caller can build the file error notice or name the cause after other file calls
// have cleared the thread's state). Expected ends (refused, busy, not found, a file error) are
// outcomes; an exception never leaves the function that opened a transaction; misuse is an assert.
// See "Errors" in docs/ARCHITECTURE.md.
#pragma once

#include <string>
#include <utility>

#include "platform/data/status.h"

namespace plr::data {

template <typename Kind>
struct Outcome {
  Kind kind = Kind::kOk;
  std::string message;  // the text for the user when not ok (a refusal, or the file error's message)
  ErrorState error;     // a failed read or write: the error state it left

  bool ok() const { return kind == Kind::kOk; }
  explicit operator bool() const { return ok(); }

  static Outcome Ok() { return {}; }
  // An expected end other than success, with the text to show.
  static Outcome Refused(Kind kind, std::string message) { return {kind, std::move(message), {}}; }
  // A failed read or write: keeps the thread's error state and, unless given, its message with
  // `suffix` after it (" Saving NetUser").
  static Outcome FileError(Kind kind, const std::string& suffix = {}) {
    const ErrorState& e = LastError();
    return {kind, e.Message() + suffix, e};
  }
};

}  // namespace plr::data
