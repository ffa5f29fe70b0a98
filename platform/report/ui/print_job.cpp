#include "platform/report/ui/print_job.h"

#include <exception>
#include <memory>
#include <optional>

#include "platform/env/temporary.h"
#include "platform/report/progress.h"
#include "platform/report/render/pdf_file.h"
#include "platform/report/run_folder.h"
#include "platform/report/ui/progress_window.h"

namespace plr::report {

namespace {

namespace fs = std::filesystem;

// Writes the pages into the print file and hands it to the queue, all in one step of the progress
// window: each page counts one unit, and the window answers the user between pages and, while the
// print system is silent, between the quarter seconds of its wait.
class PrintFileWork : public ProgressWork {
 public:
  PrintFileWork(ProgressModel& progress, const core::PageList& pages, const fs::path& file,
                const std::string& queue, const std::string& title, int copies)
      : progress_(progress), pages_(pages), file_(file), queue_(queue), title_(title), copies_(copies) {}

  bool Begin() override {
    progress_.SetTotal(static_cast<std::int64_t>(pages_.size()));
    return true;
  }

  bool Step(int) override {
    try {
      PdfFile pdf(file_);
      for (const fs::path& path : pages_) {
        const PagePicture page = ReadPageFile(path);
        const double width = page.header.width * 72.0 / page.header.unitsPerInch;
        const double height = page.header.height * 72.0 / page.header.unitsPerInch;
        pdf.BeginPage(width, height);
        pdf.Draw(page, 0, 0, width, height);
        pdf.EndPage();
        ++done_;
        progress_.Advance();
        progress_.Check();
      }
      pdf.Finish();
      written_ = true;
    } catch (const std::exception& e) {
      error_ = e.what();
      return true;
    }
    // The window's look runs inside the print system's wait: a Cancel the user confirms there
    // ends the wait, and the run stops once the call is back.
    bool stopped = false;
    sent_ = env::SubmitPrintFile(queue_, file_, title_, copies_, [this, &stopped] {
      try {
        progress_.Check();
        return true;
      } catch (const RunStopped&) {
        stopped = true;
        return false;
      }
    });
    if (stopped || sent_.cancelled) throw RunStopped{};
    return true;
  }

  bool HasPages() const override { return done_ > 0; }
  bool written() const { return written_; }
  const std::string& error() const { return error_; }
  const env::PrintSubmission& sent() const { return sent_; }

 private:
  ProgressModel& progress_;
  const core::PageList& pages_;
  fs::path file_;
  std::string queue_, title_;
  int copies_ = 1;
  int done_ = 0;
  bool written_ = false;
  std::string error_;
  env::PrintSubmission sent_;
};

env::PrintOutcome Fail(std::string* error, std::string why) {
  if (error != nullptr) *error = std::move(why);
  return env::PrintOutcome::kFailed;
}

}  // namespace

env::PrintOutcome PrintOnQueue(const env::PrintQueue& queue, const core::PageList& pages,
                               const std::string& title, int copies, std::string* error) {
  // A queue that refuses jobs is told before the pages are written, not after.
  if (!queue.accepting) {
    return Fail(error, "The printer " + queue.name + " is not accepting print jobs." +
                           (queue.message.empty() ? std::string() : "|" + queue.message));
  }
  std::optional<env::TemporaryFile> file;
  try {
    file.emplace("plr-print-", ".pdf");
  } catch (const std::exception& e) {
    return Fail(error, std::string("The print file cannot be made: ") + e.what());
  }
  ProgressModel progress;
  PrintFileWork work(progress, pages, file->path(), queue.name, title, copies);
  ProgressTexts texts;
  texts.title = kPrintingTitle;
  texts.userText = title;
  texts.cancelTitle = kPrintingCancelTitle;
  texts.cancelText = kPrintingCancelText;
  if (RunProgressWindow(progress, work, texts, false) != ProgressOutcome::kCompleted)
    return env::PrintOutcome::kCancelled;
  if (!work.written()) return Fail(error, "The print file cannot be written: " + work.error());
  const env::PrintSubmission& sent = work.sent();
  if (sent.job == 0)
    return Fail(error, "The printer " + queue.name + " did not take the report:|" + sent.error);
  // A job the print system gave up at once (a queue stopped meanwhile, a filter that failed) is not
  // a printed report.
  const env::PrintJobStatus status = env::QueryPrintJob(sent.job);
  if (status.Dropped()) {
    return Fail(error, "The printer " + queue.name + " did not print the report" +
                           (status.reasons.empty() ? std::string(".") : ":|" + status.reasons));
  }
  return env::PrintOutcome::kPrinted;
}

}  // namespace plr::report
