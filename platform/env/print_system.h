// The machine's print system (CUPS): its queues, the default one, and jobs handed to a queue.
//
// The server is the one the process is set up for (CUPS_SERVER, the user's client settings, else
// the local one); the default queue is the user's own default (LPDEST, PRINTER, lpoptions), else the
// server's. Nothing here asks the user or shows anything: the printer of the desktop decides what to
// ask and tells the user what went wrong.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plr::env {

struct PrintQueue {
  std::string name;
  bool accepting = true;  // the queue takes new jobs (cupsreject turns this off)
  std::string message;    // the queue's own words on its state (the reason given when it was stopped)
};

// Every call waits on the print system only as long as it goes on answering: a server that takes
// the connection and then says nothing for this long (stopped, overloaded, a stuck network) is
// given up, and the call fails saying so. 20 seconds; a test may shorten it.
std::chrono::milliseconds PrintSystemPatience();
void SetPrintSystemPatience(std::chrono::milliseconds patience);
// "The print system did not answer within 20 seconds."
std::string PrintSystemSilentText();

// The queue named `name`, or the default queue when `name` is empty; nothing when there is no such
// queue (or no default, or no print system). When the print system was there but did not answer,
// `silent` (when given) is set to PrintSystemSilentText().
std::optional<PrintQueue> FindPrintQueue(const std::string& name, std::string* silent = nullptr);

// The queues the print system has, in its order, and the default one (empty when there is none).
// When the print system was there but did not answer, `silent` (when given) is set to
// PrintSystemSilentText() and the list is empty.
struct PrintQueueList {
  std::vector<std::string> names;
  std::string defaultName;
};
PrintQueueList ListPrintQueues(std::string* silent = nullptr);

struct PrintSubmission {
  int job = 0;             // the print system's job id; 0 when the job was not taken
  std::string error;       // the print system's words when it was not
  bool cancelled = false;  // `keepWaiting` answered false while the print system was silent
};

// Hands a PDF file to the queue as one job named `title`. The job carries its copy count always,
// also 1, so the queue's own default count never multiplies the report's; more than one copy is
// printed collated (the whole document, then again). While the print system is silent,
// `keepWaiting` is asked every quarter second (a progress window answering its Cancel); false gives
// the job up. A job given up after the document went out may still print once the server answers:
// the error says so. What keepWaiting throws gives the job up and is thrown again from here.
PrintSubmission SubmitPrintFile(const std::string& queue, const std::filesystem::path& pdf,
                                const std::string& title, int copies,
                                const std::function<bool()>& keepWaiting = {});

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
