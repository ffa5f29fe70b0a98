// Jobs and their change orders as the line forms and the limits forms read them.
#include "plrin/domain/items/jobs.h"

#include <algorithm>
#include <cctype>

#include "platform/data/file_manager.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using data::Status;

namespace {
std::string Upper(std::string_view s) {
  std::string out(s);
  // std::toupper is defined only for EOF and unsigned char values, so a char that may be negative
  // is converted first.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

// Sorts a copy, so the caller's list keeps its order. With jobs "10 - Barn" and "20 - Annex 10",
// typing "10" gives only the first when idsFirst is set and only the second when it is not.
std::vector<std::string> JobNameSearch(const std::vector<JobRow>& jobs, std::string_view typed,
                                       bool idsFirst) {
  std::string text(typed);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::vector<std::string> out;
  if (text.empty()) return out;
  std::vector<JobRow> sorted = jobs;
  std::sort(sorted.begin(), sorted.end(), [](const JobRow& a, const JobRow& b) { return a.id < b.id; });
  if (idsFirst) {
    for (const JobRow& j : sorted) {
      // rfind from position 0 can match only at the start of the id; unlike the name search, it
      // heeds case.
      if (j.id.rfind(text, 0) == 0) out.push_back(j.id + " - " + j.name);
    }
    if (!out.empty()) return out;
    // The stable sort leaves jobs of the same name in the id order made above.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const JobRow& a, const JobRow& b) { return a.name < b.name; });
  }
  const std::string needle = Upper(text);
  for (const JobRow& j : sorted) {
    if (Upper(j.name).find(needle) != std::string::npos) out.push_back(j.id + " - " + j.name);
  }
  return out;
}

std::vector<JobRow> AllJobs() {
  std::vector<JobRow> out;
  pd::JCHEADERRecord rec;
  data::FileManager file(pd::JCHEADERSchema(), rec, "JCHeader");
  // An empty list therefore also stands for an order that could not be set.
  if (file.SetOrder("KeyJobID") != Status::kOk) return out;
  while (file.TryNext() == Status::kOk) out.push_back({rec.JobID.str(), rec.JobName.str()});
  return out;
}

std::optional<ChangeOrderFacts> ShowChangeOrder(std::uint32_t changeOrderId) {
  // Zero is FindChangeOrder's answer for no match, so it is turned away before any read.
  if (changeOrderId == 0) return std::nullopt;
  pd::JCCODRecord line;
  data::FileManager lines(pd::JCCODSchema(), line, "JCCOD");
  line.CODID = changeOrderId;
  if (lines.TryFetch("KeyCODID") != Status::kOk) return std::nullopt;
  pd::JCCOHRecord head;
  data::FileManager heads(pd::JCCOHSchema(), head, "JCCOH");
  // The header's key comes from the line just fetched, so the line has to be read first.
  head.COID = line.COID;
  if (heads.TryFetch("KeyCOID") != Status::kOk) return std::nullopt;
  return ChangeOrderFacts{head.Description.str(), head.ChangeOrder.str(), line.CostCode.str()};
}

std::optional<BudgetLine> JobBudgetLine(std::string_view job, std::string_view costCode) {
  plrdata::JCCOSTRecord rec;
  data::FileManager file(plrdata::JCCOSTSchema(), rec);
  rec.JobID = job;
  rec.CostCode = costCode;
  if (file.TryFetch("KeyJobCodeType") != data::Status::kOk) return std::nullopt;
  // An inactive budget line is still returned, with its flag set.
  return BudgetLine{rec.Description.str(), rec.Inactive != 0};
}

std::uint32_t FindChangeOrder(const std::string& job, const std::string& number,
                              const std::string& costCode) {
  pd::JCCOHRecord head;
  data::FileManager heads(pd::JCCOHSchema(), head, "JCCOH");
  pd::JCCODRecord line;
  data::FileManager lines(pd::JCCODSchema(), line, "JCCOD");
  head.JobID = job;
  // The matching headers are gathered first, then the lines of each are searched.
  std::vector<std::uint32_t> headers;
  if (heads.SetPrefix("KeyJobID", 1) == Status::kOk) {
    while (heads.TryNext() == Status::kOk) {
      if (head.ChangeOrder == number) headers.push_back(head.COID);
    }
  }
  std::uint32_t found = 0;
  for (std::uint32_t co : headers) {
    lines.Clear();
    line.COID = co;
    if (lines.SetPrefix("KeyCOID", 1) != Status::kOk) continue;
    while (lines.TryNext() == Status::kOk) {
      if (line.CostCode == costCode) {
        found = line.CODID;
        break;
      }
    }
  }
  return found;
}

}  // namespace plr::in::domain
