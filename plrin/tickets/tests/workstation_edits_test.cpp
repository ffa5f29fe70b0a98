// Two workstations as two processes saving a ticket header or line from the same read, on either
// backend: the second save is refused as changed by another user, never written over the first.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "plrin/tickets/tests/workstations.h"

namespace plr::in::testing {
namespace {

using core::Decimal;

class EditingWorkstations : public Workstations {};
INSTANTIATE_TEST_SUITE_P(BothSets, EditingWorkstations, testlib::SetsOnBackends(), testlib::SetOnBackendName);

// The parts of a station's answer: "<won|refused> | <header description> | <quantity as read>
// <quantity stored> | <batch description>".
std::vector<std::string> Parts(const std::string& answer) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t bar; (bar = answer.find(" | ", from)) != std::string::npos; from = bar + 3) {
    parts.push_back(answer.substr(from, bar - from));
  }
  parts.push_back(answer.substr(from));
  return parts;
}

// Lost updates: of two saves from the same read (a ticket header, a line, a batch) exactly one is
// stored; the other is refused as changed by another user, and what is stored is the winner's
// change.
TEST_P(EditingWorkstations, OfTwoSavesFromTheSameReadTheSecondIsRefused) {
  constexpr int kRounds = 60;
  AddItem("BOLT");
  AddStock("BOLT", "MAIN", "A1", "1000");
  AddBatch(1);
  const std::uint32_t ticket = AddTicket(Set());
  const std::uint32_t line = AddLine(Set(), ticket, "BOLT", "MAIN", "A1", "5");
  const auto rounds = Race({"edits", param(), {ticket, line, 1}, kRounds, std::chrono::seconds(5)});
  int wins[2] = {0, 0};
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    const std::vector<std::string> answers[2] = {Parts(rounds[r].first), Parts(rounds[r].second)};
    ASSERT_EQ(answers[0].size(), 4u) << rounds[r].first;
    ASSERT_EQ(answers[1].size(), 4u) << rounds[r].second;
    ASSERT_EQ((answers[0][0] == "won") + (answers[1][0] == "won"), 1)
        << rounds[r].first << " / " << rounds[r].second;
    const int winner = answers[0][0] == "won" ? 0 : 1;
    ASSERT_EQ(answers[1 - winner][0], "refused") << (winner == 0 ? rounds[r].second : rounds[r].first);
    ++wins[winner];
    // Both read the same afterwards: the winner's change.
    for (std::size_t part = 1; part < 4; ++part) EXPECT_EQ(answers[0][part], answers[1][part]);
    const std::string change = std::string(kStationUsers[winner]) + " " + std::to_string(r);
    std::istringstream quantities(answers[0][2]);
    std::string asRead, now;
    quantities >> asRead >> now;
    switch (r % 3) {
      case 0:
        EXPECT_EQ(answers[0][1], change);
        break;
      case 1:
        EXPECT_EQ(Decimal::FromString(now), Decimal::FromString(asRead) + Decimal(winner + 1));
        break;
      default:
        EXPECT_EQ(answers[0][3], change);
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
