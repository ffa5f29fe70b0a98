// Planned write failures for tests: "fail the next insert into INASMBLY with status 90". Every file
// manager's insert, update and delete asks the plan before it writes, and its keyed read (fetch)
// before it reads; a planned fault fails that
// write with its status and error details as a failure of the database would (nothing is written,
// the error state names the file and the action), so tests of what a failed save leaves behind need
// no triggers in the database. A planned commit fault fails the commit of a transaction over the file
// (kCommit): the transaction is rolled back and the error state is that of a failed commit. The plan
// is empty, and costs one atomic read per write, in the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/status.h"

namespace plr::data {

class FileSchema;

// kFetch: a keyed read (Fetch, TryFetch); a planned fault fails it as a read error of the database.
// kCommit: the commit of a transaction over the file.
enum class WriteKind { kInsert, kUpdate, kDelete, kCommit, kFetch };

struct PlannedFault {
  WriteKind kind = WriteKind::kInsert;
  std::string file;                      // the file's table name ("INASMBLY") or its label; case ignored
  Status status = Status::kDriverError;  // what the write answers
  std::string driverMessage;             // the driver's message for kDriverError ("disk quota exceeded")
  std::string field;                     // when set: only writes of a record whose field ...
  std::string value;                     // ... holds this value (as text, trailing blanks ignored)
  int after = 0;                         // matching writes let through before the first failure
  int times = 1;                         // failures in all; -1: every matching write from then on
  int driverCode = 0;                    // the driver's code for kDriverError (SQLITE_FULL); 0: an abort
};

class FaultPlan {
 public:
  static void Add(PlannedFault fault);
  // The next insert into `file` fails with `status`.
  static void FailNextInsert(std::string_view file, Status status, std::string driverMessage = {});
  static void FailNextUpdate(std::string_view file, Status status, std::string driverMessage = {});
  static void FailNextDelete(std::string_view file, Status status, std::string driverMessage = {});
  static void FailNextFetch(std::string_view file, Status status, std::string driverMessage = {});
  static void Clear();
  // Planned failures not yet used up (a fault with times -1 counts as one).
  static int Pending();

  // For the file managers: the fault planned for this write of `record`, used up by the call.
  static std::optional<PlannedFault> Take(WriteKind kind, const FileSchema& schema, std::string_view label,
                                          const void* record);
  // Sets the error state a failure of the database would leave for `fault` and answers its status.
  static Status Fail(const PlannedFault& fault, std::string_view label, std::string_view action);
  // For transactions: the commit fault planned for a transaction over files labelled `labels`.
  static std::optional<PlannedFault> TakeCommit(const std::vector<std::string>& labels);
};

// Clears the plan when it starts and when it ends.
class ScopedFaultPlan {
 public:
  ScopedFaultPlan() { FaultPlan::Clear(); }
  ~ScopedFaultPlan() { FaultPlan::Clear(); }
  ScopedFaultPlan(const ScopedFaultPlan&) = delete;
  ScopedFaultPlan& operator=(const ScopedFaultPlan&) = delete;
};

}  // namespace plr::data
