// The machine's print system (CUPS): its queues, the default one, and jobs handed to a queue.
//
// The server is the one the process is set up for (CUPS_SERVER, the user's client settings, else
// the local one); the default queue is the user's own default (LPDEST, PRINTER, lpoptions), else the
// server's. Nothing here asks the user or shows anything: the printer of the desktop decides what to
// ask and tells the user what went wrong.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plr::env {

struct PrintQueue {
  std::string name;
  bool accepting = true;  // the queue takes new jobs (cupsreject turns this off)
  std::string message;    // the queue's own words on its state (the reason given when it was stopped)
};

// The queue named `name`, or the default queue when `name` is empty; nothing when there is no such
// queue (or no default, or no print system answering).
std::optional<PrintQueue> FindPrintQueue(const std::string& name);

struct PrintSubmission {
  int job = 0;        // the print system's job id; 0 when the job was not taken
  std::string error;  // the print system's words when it was not
};

// Hands a PDF file to the queue as one job named `title`. The job carries its copy count always,
// also 1, so the queue's own default count never multiplies the report's; more than one copy is
// printed collated (the whole document, then again).
PrintSubmission SubmitPrintFile(const std::string& queue, const std::filesystem::path& pdf,
                                const std::string& title, int copies);

enum class PrintJobState {
  kUnknown,
  kPending,
  kHeld,
  kProcessing,
  kStopped,
  kCancelled,
  kAborted,
  kCompleted
};

struct PrintJobStatus {
  PrintJobState state = PrintJobState::kUnknown;
  int copies = 0;       // the job's copy count as the print system holds it
  std::string reasons;  // job-state-reasons, comma separated
  // Whether the print system gave the job up (cancelled or aborted it) rather than printing it.
  bool Dropped() const { return state == PrintJobState::kCancelled || state == PrintJobState::kAborted; }
};

// What the print system says of a job now (kUnknown when it cannot be asked).
PrintJobStatus QueryPrintJob(int job);

}  // namespace plr::env
