// The PDF writer behind the report output: one function, so another writer replaces it here.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/core/page_list.h"
#include "platform/report/output.h"

namespace plr::in::reports {

// Writes the pages as one PDF (each page its own size, in order) without document information. A
// failure leaves no file at `out`.
report::OutputResult WriteReportPdf(const core::PageList& pages, const std::filesystem::path& out);

}  // namespace plr::in::reports
