// Printing page files on a queue of the machine's print system, with the progress window.
//
// The pages are written as one PDF (each page its own size and orientation, drawn as the PDF output
// draws them) while the progress window shows how far it is; its Cancel stops the print before
// anything reaches the queue. The file then goes to the queue as one job carrying the report's copy
// count, and the print system is asked whether it took the job: a queue that refuses jobs, a job
// not taken, or one the print system gave up at once is a failure with the print system's words.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/page_list.h"
#include "platform/env/env.h"
#include "platform/env/print_system.h"

namespace plr::report {

// Texts of the printing's progress window and of its Cancel question.
inline constexpr const char* kPrintingTitle = "Printing";
inline constexpr const char* kPrintingCancelText = "Do you wish to Cancel the Printing?";
inline constexpr const char* kPrintingCancelTitle = "Cancel Printing?";

env::PrintOutcome PrintOnQueue(const env::PrintQueue& queue, const core::PageList& pages,
                               const std::string& title, int copies, std::string* error);

}  // namespace plr::report
