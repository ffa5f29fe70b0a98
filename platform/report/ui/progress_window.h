// The progress window of a report run as a window of the window model ("ReportProgress"): a
// thermometer, the user line, the percentage line and Cancel (Esc presses it). Its timer drives the
// run's work a slice at a time, so the scripted driver runs a report with Timer() steps and answers
// the Cancel questions like any other.
//
// Cancel asks "are you sure"; No goes on with the run and keeps what it made. Yes, when previewing
// with pages made, asks whether to preview what was made so far: Yes ends the run as a partial
// preview, No cancels, Ignore goes on. Otherwise Yes cancels.
//
// Work that runs long inside one slice (a report's body over a whole file) is answered as it goes:
// each ProgressModel::Check of the work has the host deliver what the user did meanwhile
// (WindowHost::TakeInputMeanwhile), and Cancel, Esc and the close box are answered at once, the
// questions above included. A run ended there stops the work (RunStopped) with the pages it made;
// the window's other events wait for the slice to end.
#pragma once

#include <string>

#include "platform/report/progress.h"
#include "platform/ui/prompter.h"

namespace plr::report {

// The work a progress window drives.
class ProgressWork {
 public:
  virtual ~ProgressWork() = default;
  // When the window opens: false when there is nothing to do (the run ends as cancelled).
  virtual bool Begin() = 0;
  // Does up to `rows` units of work; answers true when the work is done.
  virtual bool Step(int rows) = 0;
  // Whether pages were made already (asked before offering a partial preview).
  virtual bool HasPages() const = 0;
};

struct ProgressTexts {
  std::string title = "Generating Report";
  std::string userText;
  std::string percentText = "% Completed";
  std::string cancelTitle = "Question";
  std::string cancelText = "Are you sure you want to CANCEL this Report?";
  std::string partialTitle = "Question";
  std::string partialText = "Report Cancellation Requested!||Preview Report generated so far?";
  std::string buttonYesNo = "&Yes|&No";
  std::string buttonYesNoIgnore = "&Yes|&No|&Ignore";
  // The icon of both Cancel questions: a question, or the warning some report families show.
  ui::MessageIcon questionIcon = ui::MessageIcon::kQuestion;
};

enum class ProgressOutcome { kCompleted, kCancelled, kPartial };

// Rows handled per timer tick, and after a confirmed Cancel (so Ignore resumes slowly enough to
// be cancelled again at once).
inline constexpr int kRowsPerTick = 25;

// Runs the work under the progress window.
ProgressOutcome RunProgressWindow(ProgressModel& progress, ProgressWork& work, const ProgressTexts& texts,
                                  bool previewing);
// Runs the same work without a window (nothing can cancel it).
ProgressOutcome RunWithoutWindow(ProgressModel& progress, ProgressWork& work);

}  // namespace plr::report
