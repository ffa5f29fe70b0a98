// ErrorClass: the error manager of the application classes.
//
// One error manager serves a program (the host's) or a library (its own until the host hands it
// its manager). Procedures name themselves to it when they open and clear the name when they close;
// file managers hand it their failures (it is a data::ErrorHandler), and it shows each as one
// message box with one OK button: the runtime's error text followed by a blank, the action and the
// file ("Record Not Found Getting INMaster"). Processing goes on after the message.
//
// The error status is the data layer's per-thread error state (data::LastError()), so every thread
// has its own; the procedure name is kept per thread too.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/data/status.h"

namespace plr::plrdata {

class ErrorClass : public data::ErrorHandler {
 public:
  ErrorClass() = default;
  ErrorClass(const ErrorClass&) = delete;
  ErrorClass& operator=(const ErrorClass&) = delete;

  // Sets the manager up (the error status is the calling thread's data-layer state at each use).
  void Init();
  // Releases the manager: procedure names are forgotten.
  void Kill();
  bool Inited() const { return inited_; }

  // The name of the procedure now running on the calling thread; no name clears it.
  void SetProcedureName(std::string_view name = {});
  std::string ProcedureName() const;

  // The calling thread's error status (the last failed file operation).
  const data::ErrorState& ErrorStatus() const { return data::LastError(); }

  // The text of a file error: the runtime's error text, clipped, a blank, the action and the file.
  static std::string FileErrorText(const data::ErrorState& error);
  // What keeps the company from being written (error.Cause()) as a sentence of its own ("The disk
  // is full."); empty when there is none.
  static std::string CauseSentence(const data::ErrorState& error);
  // Shows the file error notice through the prompter (one OK button); processing goes on.
  void TakeFileError(const data::ErrorState& error) override;
  // Number of file errors shown so far (process-wide).
  long ShownCount() const;

 private:
  bool inited_ = false;
  mutable std::mutex mutex_;
  std::map<std::thread::id, std::string> names_;
  long shown_ = 0;
};

}  // namespace plr::plrdata
