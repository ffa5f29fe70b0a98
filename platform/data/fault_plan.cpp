/*
 * Holds one process-wide list of planned faults, shared by all threads under a mutex. Faults are
 * appended by Add and searched in that order by Take and TakeCommit, which differ only in the test
 * they hand to TakeMatching. The caller that receives a fault passes it to Fail, which sets the
 * error state and returns the status to answer with; taking a fault alone sets no error.
 */
#include "platform/data/fault_plan.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <vector>

#include "platform/core/value.h"
#include "platform/data/db.h"
#include "platform/data/schema.h"

namespace plr::data {
namespace {

std::mutex gMutex;
std::vector<PlannedFault> gPlan;
// Mirrors whether gPlan has entries. It is written only under gMutex but read without it, so every
// change to the list must update it too.
std::atomic<bool> gAny{false};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast matters: std::tolower is undefined for negative char values, which bytes above 127
    // can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string_view Clipped(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool Matches(const PlannedFault& f, WriteKind kind, const FileSchema& schema, std::string_view label,
             const void* record) {
  if (f.kind != kind) return false;
  if (!SameName(f.file, schema.table) && !SameName(f.file, schema.name) && !SameName(f.file, label))
    return false;
  if (f.field.empty()) return true;
  for (const FieldDef& field : schema.fields) {
    if (!SameName(field.name, f.field)) continue;
    const std::string text = core::ValueToString(field.get(record));
    return Clipped(text) == Clipped(f.value);
  }
  // A field name the schema lacks matches nothing, so such a fault stays pending.
  return false;
}

// The first planned fault `match` accepts, used up (a fault let through `after` times first).
template <class Match>
std::optional<PlannedFault> TakeMatching(Match&& match) {
  if (!gAny.load(std::memory_order_relaxed)) return std::nullopt;
  std::lock_guard lock(gMutex);
  for (auto it = gPlan.begin(); it != gPlan.end(); ++it) {
    if (!match(*it)) continue;
    // With after = 2 and times = 1, two matching calls pass, and the third fails and removes the
    // fault. A call let through ends the search, so later faults neither see it nor count it down.
    if (it->after > 0) {
      --it->after;
      return std::nullopt;
    }
    // Copied first because erase invalidates the iterator. A times of -1 skips the countdown, so
    // that fault stays until Clear.
    PlannedFault fault = *it;
    if (it->times > 0 && --it->times == 0) gPlan.erase(it);
    gAny = !gPlan.empty();
    return fault;
  }
  return std::nullopt;
}

}  // namespace

void FaultPlan::Add(PlannedFault fault) {
  std::lock_guard lock(gMutex);
  gPlan.push_back(std::move(fault));
  gAny = true;
}

void FaultPlan::FailNextInsert(std::string_view file, Status status, std::string driverMessage) {
  Add({WriteKind::kInsert, std::string(file), status, std::move(driverMessage), {}, {}, 0, 1});
}

void FaultPlan::FailNextUpdate(std::string_view file, Status status, std::string driverMessage) {
  Add({WriteKind::kUpdate, std::string(file), status, std::move(driverMessage), {}, {}, 0, 1});
}

void FaultPlan::FailNextDelete(std::string_view file, Status status, std::string driverMessage) {
  Add({WriteKind::kDelete, std::string(file), status, std::move(driverMessage), {}, {}, 0, 1});
}

void FaultPlan::FailNextFetch(std::string_view file, Status status, std::string driverMessage) {
  Add({WriteKind::kFetch, std::string(file), status, std::move(driverMessage), {}, {}, 0, 1});
}

void FaultPlan::Clear() {
  std::lock_guard lock(gMutex);
  gPlan.clear();
  gAny = false;
}

int FaultPlan::Pending() {
  std::lock_guard lock(gMutex);
  return static_cast<int>(gPlan.size());
}

std::optional<PlannedFault> FaultPlan::Take(WriteKind kind, const FileSchema& schema, std::string_view label,
                                            const void* record) {
  return TakeMatching([&](const PlannedFault& f) { return Matches(f, kind, schema, label, record); });
}

Status FaultPlan::Fail(const PlannedFault& fault, std::string_view label, std::string_view action) {
  ErrorState e;
  e.code = static_cast<int>(fault.status);
  e.driverMessage = fault.driverMessage;
  // An explicit driver code wins; otherwise kDriverError gets db::kAbort and any other status gets
  // 0.
  e.driverCode =
      fault.driverCode != 0 ? fault.driverCode : (fault.status == Status::kDriverError ? db::kAbort : 0);
  e.file = std::string(label);
  e.action = std::string(action);
  SetError(std::move(e));
  return fault.status;
}

std::optional<PlannedFault> FaultPlan::TakeCommit(const std::vector<std::string>& labels) {
  return TakeMatching([&](const PlannedFault& f) {
    // Only labels are compared here, not table names, and the fault's field and value are ignored.
    return f.kind == WriteKind::kCommit &&
           std::any_of(labels.begin(), labels.end(),
                       [&](const std::string& l) { return SameName(f.file, l); });
  });
}

}  // namespace plr::data
