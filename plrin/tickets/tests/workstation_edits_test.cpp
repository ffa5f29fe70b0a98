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
// <quantity stored> | <batch description> | <item description> | <item category>".
std::vector<std::string> Parts(const std::string& answer) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t bar; (bar = answer.find(" | ", from)) != std::string::npos; from = bar + 3) {
    parts.push_back(answer.substr(from, bar - from));
  }
  parts.push_back(answer.substr(from));
  return parts;
}

// Lost updates: of two saves from the same read (a ticket header, a line, a batch, an item) exactly
// one is stored; the other is refused as changed by another user, and what is stored is the
// winner's change. Two saves of different fields of one item are both kept.
TEST_P(EditingWorkstations, OfTwoSavesFromTheSameReadTheSecondIsRefused) {
  constexpr int kRounds = 60;
  AddItem("BOLT");
  AddStock("BOLT", "MAIN", "A1", "1000");
  AddBatch(1);
  const std::uint32_t ticket = AddTicket(Set());
  const std::uint32_t line = AddLine(Set(), ticket, "BOLT", "MAIN", "A1", "5");
  const auto rounds = Race({"edits", param(), {ticket, line, 1}, kRounds, std::chrono::seconds(5)});
  int wins[2] = {0, 0}, merged = 0;
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    const std::vector<std::string> answers[2] = {Parts(rounds[r].first), Parts(rounds[r].second)};
    ASSERT_EQ(answers[0].size(), 6u) << rounds[r].first;
    ASSERT_EQ(answers[1].size(), 6u) << rounds[r].second;
    // Both read the same afterwards.
    for (std::size_t part = 1; part < 6; ++part) EXPECT_EQ(answers[0][part], answers[1][part]);
    const auto change = [&](int station) {
      return std::string(kStationUsers[station]) + " " + std::to_string(r);
    };
    if (r % 5 == 4) {
      // Different fields of the item: both saves are kept.
      EXPECT_EQ(answers[0][0], "won");
      EXPECT_EQ(answers[1][0], "won");
      EXPECT_EQ(answers[0][4], change(0));
      EXPECT_EQ(answers[0][5], change(1));
      ++merged;
      continue;
    }
    ASSERT_EQ((answers[0][0] == "won") + (answers[1][0] == "won"), 1)
        << rounds[r].first << " / " << rounds[r].second;
    const int winner = answers[0][0] == "won" ? 0 : 1;
    ASSERT_EQ(answers[1 - winner][0], "refused") << (winner == 0 ? rounds[r].second : rounds[r].first);
    ++wins[winner];
    // What is stored is the winner's change.
    std::istringstream quantities(answers[0][2]);
    std::string asRead, now;
    quantities >> asRead >> now;
    switch (r % 5) {
      case 0:
        EXPECT_EQ(answers[0][1], change(winner));
        break;
      case 1:
        EXPECT_EQ(Decimal::FromString(now), Decimal::FromString(asRead) + Decimal(winner + 1));
        break;
      case 2:
        EXPECT_EQ(answers[0][3], change(winner));
        break;
      default:
        EXPECT_EQ(answers[0][4], change(winner));
    }
  }
  std::cout << "edits: " << wins[0] << " saves stored here, " << wins[1] << " by the other process; "
            << wins[0] + wins[1] << " refused as changed by another user; " << merged
            << " pairs of item saves of different fields both kept\n";
  const std::vector<domain::TicketLine> lines = LinesOf(Set(), ticket);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), static_cast<const Decimal&>(lines[0].ExtQuantity));
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
