// Two workstations as two processes entering tickets, lines, purchase orders and batches on one
// company at once, on either backend: no id or number is handed out twice, and the counted numbers
// have no gap.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/tickets/tests/workstations.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;

class NumberingWorkstations : public Workstations {};
INSTANTIATE_TEST_SUITE_P(BothSets, NumberingWorkstations, testlib::SetsOnBackends(),
                         testlib::SetOnBackendName);

// Numbering: every new ticket, line, purchase order and batch of either station has an id of its
// own; the ticket and order numbers are the counters', each once and with no gap, and the ticket
// counter stands after the last; the batches' places in the manual order are each taken once, with no gap.
TEST_P(NumberingWorkstations, NumbersAreHandedOutOnceWithoutGaps) {
  constexpr int kRounds = 200;
  constexpr std::uint32_t kFirst = 500;
  constexpr std::uint32_t kFirstOrder = 7000;
  AddItem("BOLT");
  AddStock("BOLT", "MAIN", "A1", "10000");
  AddBatch(1);
  SetSystem(1, kFirst, 1, kFirstOrder);
  InsertRow<pd::APVENDORRecord>(pd::APVENDORSchema(), [](pd::APVENDORRecord& r) {
    r.VendorID = 10;
    r.VendorName = "Vendor 10";
  });
  InsertRow<pd::INVENDORRecord>(pd::INVENDORSchema(), [](pd::INVENDORRecord& r) {
    r.ItemID = "BOLT";
    r.VendorID = 10;
    r.Priority = 1;
    r.PurchaseUnit = "EA";
    r.ConversionFactor = 1;
    r.Price = Decimal(2);
  });
  const auto rounds = Race({"numbers", param(), {}, kRounds, std::chrono::seconds(6)});
  std::set<std::uint32_t> tickets, lines, orders, batchIds, sortIds;
  std::set<std::string> numbers, orderNumbers;
  int done[2] = {0, 0};
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    const std::string answers[2] = {rounds[r].first, rounds[r].second};
    for (int s = 0; s < 2; ++s) {
      std::istringstream in(answers[s]);
      std::string ticketWord, number, linesWord, orderWord, batchWord;
      std::uint32_t ticket = 0, first = 0, second = 0, order = 0, batch = 0, sort = 0;
      in >> ticketWord >> ticket >> number >> linesWord >> first >> second >> orderWord >> order >>
          batchWord >> batch >> sort;
      ASSERT_EQ(ticketWord, "ticket") << answers[s];
      ++done[s];
      EXPECT_TRUE(tickets.insert(ticket).second) << "ticket id " << ticket << " twice";
      EXPECT_TRUE(numbers.insert(number).second) << "ticket number " << number << " twice";
      EXPECT_TRUE(lines.insert(first).second) << "line id " << first << " twice";
      EXPECT_TRUE(lines.insert(second).second) << "line id " << second << " twice";
      EXPECT_TRUE(orders.insert(order).second) << "order id " << order << " twice";
      EXPECT_TRUE(orderNumbers.insert(OrderNumber(order)).second)
          << "order number " << OrderNumber(order) << " twice";
      EXPECT_TRUE(batchIds.insert(batch).second);
      EXPECT_TRUE(sortIds.insert(sort).second) << "sort position " << sort << " twice";
      EXPECT_EQ(Ticket(Set(), ticket).TicketNumber.str(), number);
      EXPECT_EQ(LinesOf(Set(), ticket).size(), 2u);
    }
  }
  const std::size_t stored = 2 * rounds.size();
  std::set<std::string> expected;
  for (std::size_t i = 0; i < stored; ++i) expected.insert(std::to_string(kFirst + i));
  EXPECT_EQ(numbers, expected) << "the ticket numbers have a gap";
  std::set<std::string> expectedOrders;
  for (std::size_t i = 0; i < stored; ++i) expectedOrders.insert(std::to_string(kFirstOrder + i));
  EXPECT_EQ(orderNumbers, expectedOrders) << "the order numbers have a gap";
  EXPECT_EQ(Item("BOLT").OnOrder, Decimal(3 * static_cast<int>(stored)));
  EXPECT_EQ(domain::ProposedTicketNumber(),
            std::optional<std::uint32_t>(kFirst + static_cast<std::uint32_t>(stored)));
  EXPECT_EQ(TicketsOf(Set(), 1).size(), stored);
  const std::vector<std::pair<std::uint32_t, std::uint16_t>> order = BatchOrder();
  ASSERT_EQ(order.size(), stored + 1);
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(order[i].first, i + 1) << "the manual order has a gap";
  std::cout << "numbers: " << done[0] << " tickets (each with 2 lines) and batches here, " << done[1]
            << " by the other process; ticket ids " << *tickets.begin() << ".." << *tickets.rbegin()
            << ", line ids " << *lines.begin() << ".." << *lines.rbegin() << "\n";
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
