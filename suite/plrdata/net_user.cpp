/*
 * Reads the clock that leases are measured by, decides whether a login row has outlived its lease,
 * and deletes such rows in one transaction.
 */
#include "suite/plrdata/net_user.h"

#include <vector>

#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"

namespace plr::plrdata {

std::uint32_t NetUserClock() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(seconds.count());
}

// A row without a lease or with a time ahead of now is kept. An age exactly equal to the lease is
// not yet stale.
bool IsStaleActivity(const NETUSERRecord& row, std::uint32_t now) {
  if (row.Renewed == 0 || row.Renewed > now) return false;
  return static_cast<std::int64_t>(now) - row.Renewed > kNetUserLease.count();
}

int ClearStaleNetUsers(std::string_view companyId, std::uint32_t now) {
  NETUSERRecord row;
  data::FileManager file(NETUSERSchema(), row);
  data::Transaction tx({file});
  if (!tx.Started()) return -1;
  std::vector<std::int64_t> stale;
  data::Status s = file.SetFileOrder();
  // Ids are collected first and deleted afterwards, so deletions cannot disturb the walk.
  while (s == data::Status::kOk && (s = file.TryNext()) == data::Status::kOk) {
    if ((companyId.empty() || row.CompanyID == companyId) && IsStaleActivity(row, now))
      stale.push_back(file.CurrentRowId());
  }
  // Any ending other than end of file means an incomplete read, so nothing is deleted.
  if (s != data::Status::kEndOfFile) return -1;
  for (std::int64_t id : stale) {
    if (file.Reget(id) != data::Status::kOk || file.TryDelete() != data::Status::kOk) return -1;
  }
  if (tx.Commit() != data::Status::kOk) return -1;
  return static_cast<int>(stale.size());
}

}  // namespace plr::plrdata
