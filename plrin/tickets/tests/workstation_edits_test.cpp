// Two workstations as two processes saving a ticket header or line from the same read, on either
// backend: the second save is refused as changed by another user, never written over the first.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "plrin/tickets/tests/workstations.h"

namespace plr::in::testing {
namespace {

using core::Decimal;

class EditingWorkstations : public Workstations {};
INSTANTIATE_TEST_SUITE_P(BothSets, EditingWorkstations, testlib::SetsOnBackends(), testlib::SetOnBackendName);

// Lost updates: of two saves from the same read exactly one is stored; the other is refused as
// changed by another user, and what is stored is the winner's change.
TEST_P(EditingWorkstations, OfTwoSavesFromTheSameReadTheSecondIsRefused) {
  constexpr int kRounds = 60;
  AddItem("BOLT");
  AddStock("BOLT", "MAIN", "A1", "1000");
  const std::uint32_t ticket = AddTicket(Set());
  const std::uint32_t line = AddLine(Set(), ticket, "BOLT", "MAIN", "A1", "5");
  const auto rounds = Race({"edits", param(), {ticket, line}, kRounds, std::chrono::seconds(5)});
  int wins[2] = {0, 0};
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    const std::string answers[2] = {rounds[r].first, rounds[r].second};
    ASSERT_EQ(Starts(answers[0], "won ") + Starts(answers[1], "won "), 1)
        << answers[0] << " / " << answers[1];
    const int winner = Starts(answers[0], "won ") ? 0 : 1;
    ASSERT_TRUE(Starts(answers[1 - winner], "refused ")) << answers[1 - winner];
    ++wins[winner];
    // "<won|refused> | <description> | <quantity as read> <quantity stored>", the same for both.
    const std::string stored = answers[winner].substr(answers[winner].find('|'));
    EXPECT_EQ(answers[1 - winner].substr(answers[1 - winner].find('|')), stored);
    std::istringstream in(stored.substr(stored.rfind('|') + 1));
    std::string asRead, now;
    in >> asRead >> now;
    if (r % 2 == 0) {
      EXPECT_NE(stored.find(std::string("| ") + kStationUsers[winner] + " " + std::to_string(r) + " |"),
                std::string::npos)
          << stored;
    } else {
      EXPECT_EQ(Decimal::FromString(now), Decimal::FromString(asRead) + Decimal(winner + 1)) << stored;
    }
  }
  std::cout << "edits: " << wins[0] << " saves stored here, " << wins[1] << " by the other process; "
            << rounds.size() << " refused as changed by another user\n";
  const std::vector<domain::TicketLine> lines = LinesOf(Set(), ticket);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), static_cast<const Decimal&>(lines[0].ExtQuantity));
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
