// The stock company of the domain, ticket and adjustment tests: the suite's company fixture
// (testlib::CompanyTest) with the stock row helpers (testing/stock_rows.h), tickets of either set
// and the stock invariant check every scenario that moves stock ends with. Ticket window and batch
// fixtures derive from it.
//
//   class CountTest : public testlib::StockTest {};
//   TEST_F(CountTest, ...) { AddItem("BOLT"); AddStock("BOLT", "MAIN", "A1", "5"); ...; ExpectInvariant(); }
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "plrin/domain/stock/stock_invariant.h"
#include "plrin/domain/tickets/file_set.h"
#include "testing/company_fixture.h"
#include "testing/stock_rows.h"

namespace plr::testlib {

class StockTest : public CompanyTest, public StockRows {
 public:
  // A ticket header of a set in a batch, dated 1 March 2025; answers its id.
  static std::uint32_t AddTicket(const in::domain::TicketFileSet& set, std::uint16_t batch = 1,
                                 bool posted = false, const std::string& type = "T");

  // Every scenario that moves stock ends with this. `otherLibraries`: what AddOtherCommitment
  // committed at items alone, which the library must have left as it was.
  static void ExpectInvariant(const in::domain::OtherCommitments& otherLibraries = {});
};

// Suites over both ticket file sets (0: the first, 1: the second) and both backends:
//   class LineTest : public testlib::OnBackendsWith<testlib::StockTest, int> {};   // param(): the set
//   INSTANTIATE_TEST_SUITE_P(BothSets, LineTest, testlib::SetsOnBackends(), testlib::SetOnBackendName);
inline auto SetsOnBackends() {
  return ::testing::Combine(::testing::Values(0, 1), Backends());
}
// "First_SQLite", "Second_PostgreSQL", ...
std::string SetOnBackendName(const ::testing::TestParamInfo<std::tuple<int, Backend>>& info);

}  // namespace plr::testlib
