// Jobs and change orders as the line forms (tickets, adjustments) and the limits forms read them:
// the job search by name and the change order of a job line. Each reads through record buffers of
// its own; the thread's buffers are untouched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plr::in::domain {

// Job search by name: the candidate lines "id - name" for a typed text (trailing blanks dropped; a
// blank text has none). By name contains (case ignored), in job id order; with `idsFirst`, the jobs
// whose id begins with the text, and the names (in name order) only when no id does.
struct JobRow {
  std::string id;
  std::string name;
};
std::vector<std::string> JobNameSearch(const std::vector<JobRow>& jobs, std::string_view typed,
                                       bool idsFirst);
// Every job of JCHEADER (id and name), in job id order.
std::vector<JobRow> AllJobs();

// A job's budget line for a cost code (JCCOST by job and cost code); nullopt when the job has no
// budget line for it.
struct BudgetLine {
  std::string description;
  bool inactive = false;
};
std::optional<BudgetLine> JobBudgetLine(std::string_view job, std::string_view costCode);

// The change order of a line: description, number and cost code (nullopt when the change-order
// line or its header is missing).
struct ChangeOrderFacts {
  std::string description;
  std::string number;
  std::string costCode;
};
std::optional<ChangeOrderFacts> ShowChangeOrder(std::uint32_t changeOrderId);
// The change-order line id of a job's change order number for a cost code (0 when none); when
// several change orders of the job carry the number, the last match in key order stands.
std::uint32_t FindChangeOrder(const std::string& job, const std::string& number, const std::string& costCode);

}  // namespace plr::in::domain
