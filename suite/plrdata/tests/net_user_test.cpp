// Leases of logged-in rows: a row whose session is gone is recognised and cleared; a live one,
// one without a lease and another company's stay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "suite/plrdata/net_user.h"

namespace plr::plrdata {
namespace {

TEST(NetUserLease, AStampOlderThanTheLeaseIsStale) {
  const std::uint32_t now = 1'800'000'000;
  const std::uint32_t lease = static_cast<std::uint32_t>(kNetUserLease.count());
  const struct {
    std::uint32_t renewed;
    bool stale;
  } cases[] = {
      {0, false},               // no lease kept: cannot tell
      {now, false},             // just renewed
      {now - lease, false},     // at the end of its lease
      {now - lease - 1, true},  // past it
      {now - 86400, true},      // a day old
      {now + 3600, false},      // another clock ahead of ours
  };
  for (const auto& c : cases) {
    NETUSERRecord row;
    row.Renewed = c.renewed;
    EXPECT_EQ(IsStaleActivity(row, now), c.stale) << c.renewed;
  }
  NETUSERRecord fresh;
  fresh.Renewed = NetUserClock();
  EXPECT_FALSE(IsStaleActivity(fresh));
}

TEST(NetUserLease, StaleRowsOfTheCompanyAreCleared) {
  std::random_device rd;
  const auto folder = std::filesystem::temp_directory_path() /
                      ("plr_netuser_" + std::to_string(::getpid()) + std::to_string(rd()));
  std::filesystem::create_directories(folder);
  ASSERT_EQ(data::Company::Open(folder), data::Status::kOk);
  const std::uint32_t now = 1'800'000'000;
  NETUSERRecord row;
  data::FileManager file(NETUSERSchema(), row);
  auto add = [&](const char* user, const char* company, std::uint32_t renewed) {
    file.Clear();
    row.UserID = user;
    row.CompanyID = company;
    row.Activity = "Posting";
    row.Renewed = renewed;
    ASSERT_EQ(file.TryInsert(), data::Status::kOk);
  };
  add("ADM", "HARB", now - 3600);  // killed an hour ago
  add("BOB", "HARB", now - 10);    // live
  add("OLD", "HARB", 0);           // no lease
  add("ADM", "OTHR", now - 3600);  // another company
  EXPECT_EQ(ClearStaleNetUsers("HARB", now), 1);
  std::vector<std::string> left;
  file.SetFileOrder();
  while (file.TryNext() == data::Status::kOk) left.push_back(row.UserID.str() + "/" + row.CompanyID.str());
  EXPECT_EQ(left, (std::vector<std::string>{"BOB/HARB", "OLD/HARB", "ADM/OTHR"}));
  EXPECT_EQ(ClearStaleNetUsers("", now), 1);
  data::Company::Close();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace plr::plrdata
