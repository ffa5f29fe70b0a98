// Leases of NETUSER rows: how a row left by a session that ended without removing it (a host
// killed while logged in, a workstation switched off) is told from the row of a live session.
//
// A session stamps its row (NET:Renewed, seconds since 1970 UTC) when it writes it and renews the
// stamp every kNetUserRenewal while it lives. A row whose stamp is older than kNetUserLease is
// stale: its session is gone, and the row (with its activity) may be cleared. A row without a stamp
// (written by a program that keeps no lease) is never taken as stale, nor is one stamped ahead of
// this clock (another workstation's clock runs ahead).
//
// Checks of another user's activity (posting, a running import) ask IsStaleActivity before they
// refuse to start because of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "suite/plrdata/files/suite.h"

namespace plr::plrdata {

inline constexpr std::chrono::seconds kNetUserRenewal{60};
inline constexpr std::chrono::seconds kNetUserLease{5 * 60};

// Seconds since 1970 UTC now, as NET:Renewed holds them.
std::uint32_t NetUserClock();

// True when the row's session is gone: stamped, and the stamp is more than kNetUserLease before
// `now` (NetUserClock()).
bool IsStaleActivity(const NETUSERRecord& row, std::uint32_t now);
inline bool IsStaleActivity(const NETUSERRecord& row) {
  return IsStaleActivity(row, NetUserClock());
}

// Removes the stale NETUSER rows of a company (every company's when `companyId` is blank), in one
// transaction. The number of rows removed; -1 when the file cannot be read or written (the thread's
// error state says why).
int ClearStaleNetUsers(std::string_view companyId, std::uint32_t now);

}  // namespace plr::plrdata
