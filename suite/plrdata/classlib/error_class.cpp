/*
 * Turns each failed file operation into one message box and remembers, per thread, which procedure
 * is running. A failure enters through TakeFileError, which counts it, has FileErrorText build the
 * wording and then shows it. One mutex guards the name map and the counter, since threads share
 * the manager.
 */
#include "suite/plrdata/classlib/error_class.h"

#include <cctype>

#include "platform/core/text.h"
#include "platform/ui/prompter.h"

namespace plr::plrdata {

void ErrorClass::Init() {
  inited_ = true;
}

void ErrorClass::Kill() {
  std::lock_guard lock(mutex_);
  names_.clear();
  inited_ = false;
}

void ErrorClass::SetProcedureName(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (name.empty()) {
    names_.erase(std::this_thread::get_id());
  } else {
    names_[std::this_thread::get_id()] = std::string(name);
  }
}

std::string ErrorClass::ProcedureName() const {
  std::lock_guard lock(mutex_);
  auto it = names_.find(std::this_thread::get_id());
  return it == names_.end() ? std::string() : it->second;
}

std::string ErrorClass::FileErrorText(const data::ErrorState& error) {
  std::string text = core::Clip(error.text.empty() ? data::ErrorText(error.code) : error.text);
  std::string suffix = error.action;
  // The blank goes in only between two parts: "Getting" and "INMaster" give "Getting INMaster",
  // while a file without an action gets no extra blank.
  if (!error.file.empty()) suffix += (suffix.empty() ? "" : " ") + error.file;
  if (!suffix.empty()) text += " " + suffix;
  // What keeps the company from being written (disk full, read-only, locked, damaged) on a line of its own.
  if (const std::string cause = CauseSentence(error); !cause.empty()) text += "|" + cause;
  return text;
}

std::string ErrorClass::CauseSentence(const data::ErrorState& error) {
  return error.CauseSentence();
}

void ErrorClass::TakeFileError(const data::ErrorState& error) {
  {
    // The lock ends before the box opens; held until the OK, it would block other threads that set
    // a name or read the count.
    std::lock_guard lock(mutex_);
    ++shown_;
  }
  ui::Message(FileErrorText(error), {}, ui::MessageIcon::kNone, "&OK");
}

long ErrorClass::ShownCount() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

}  // namespace plr::plrdata
