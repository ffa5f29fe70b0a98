// Two workstations as two processes racing on one company, on either backend: batch claims and
// serial reservations.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "plrin/tickets/tests/workstations.h"

namespace plr::in::testing {
namespace {

class ClaimingWorkstations : public testlib::OnBackends<WorkstationsBase> {};
PLR_INSTANTIATE_ON_BACKENDS(ClaimingWorkstations);

// Claims: in every round exactly one station holds the batch afterwards, the one the system told
// so; the other was refused (the claim changed under it, or "Batch In Use" named the winner).
TEST_P(ClaimingWorkstations, ExactlyOneClaimsEachBatch) {
  constexpr int kRounds = 120;
  // Every fourth batch still carries the claim of OLD, who is not logged in any more.
  for (int b = 1; b <= kRounds; ++b)
    AddBatch(static_cast<std::uint16_t>(b), "ADM", 0, b % 4 == 0 ? "OLD" : "");
  const auto rounds = Race({"claims", 0, {}, kRounds, std::chrono::seconds(5)});
  int wins[2] = {0, 0}, asked = 0, refused = 0;
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    const std::string answers[2] = {rounds[r].first, rounds[r].second};
    ASSERT_EQ((answers[0] == "won") + (answers[1] == "won"), 1) << answers[0] << " / " << answers[1];
    const int winner = answers[0] == "won" ? 0 : 1;
    const std::string& loser = answers[1 - winner];
    EXPECT_TRUE(loser == "refused" || loser == std::string("asked ") + kStationUsers[winner]) << loser;
    ++wins[winner];
    ++(loser == "refused" ? refused : asked);
    EXPECT_EQ(Claim(static_cast<std::uint16_t>(r + 1)), kStationUsers[winner]);
  }
  std::cout << "claims: " << wins[0] << " won here, " << wins[1] << " by the other process; losers: " << asked
            << " asked Batch In Use, " << refused << " refused by the conditional update\n";
  // Batches no round reached are as they were.
  for (std::size_t b = rounds.size() + 1; b <= kRounds; ++b) {
    EXPECT_EQ(Claim(static_cast<std::uint16_t>(b)), b % 4 == 0 ? "OLD" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(BothSets, Workstations, testlib::SetsOnBackends(), testlib::SetOnBackendName);

// Serials: each round's serial ends up reserved by exactly one line, the winner's; the loser was
// told the serial is reserved and stored no line.
TEST_P(Workstations, ExactlyOneLineReservesEachSerial) {
  constexpr int kRounds = 50;
  AddItem("SAW", true);
  Probe p{"serials", param(), {AddTicket(Set()), AddTicket(Set())}, kRounds, std::chrono::seconds(5)};
  for (int r = 0; r < kRounds; ++r)
    p.plan.push_back(AddLayer("SAW", "MAIN", "A1", "1", 100, "SN-" + std::to_string(r)));
  const auto rounds = Race(p);
  int wins[2] = {0, 0};
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    const std::string answers[2] = {rounds[r].first, rounds[r].second};
    ASSERT_EQ(answers[0].starts_with("won ") + answers[1].starts_with("won "), 1)
        << answers[0] << " / " << answers[1];
    const int winner = answers[0].starts_with("won ") ? 0 : 1;
    EXPECT_EQ(answers[1 - winner], "refused");
    ++wins[winner];
    const auto detail = static_cast<std::uint32_t>(std::stoul(answers[winner].substr(4)));
    EXPECT_EQ(LayerHolder(p.plan[2 + r]), (std::pair<std::string, std::uint32_t>{"T", detail}));
  }
  for (int s = 0; s < 2; ++s) {
    const std::vector<domain::TicketLine> lines = LinesOf(Set(), p.plan[static_cast<std::size_t>(s)]);
    EXPECT_EQ(static_cast<int>(lines.size()), wins[s]);
    std::set<std::uint32_t> serials;
    for (const auto& l : lines) serials.insert(l.SerialID);
    EXPECT_EQ(serials.size(), lines.size());
  }
  std::cout << "serials: " << wins[0] << " reserved here, " << wins[1] << " by the other process; "
            << rounds.size() << " refusals\n";
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
