// The PDF writer behind the report output: one function, so another writer replaces it here.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/report/output.h"

namespace plr::in::reports {

// Writes the pages as one PDF (each page its own size, in order). A failure leaves no file at `out`.
report::OutputResult WriteReportPdf(const std::vector<std::filesystem::path>& pages,
                                    const std::filesystem::path& out, const std::string& title);

}  // namespace plr::in::reports
