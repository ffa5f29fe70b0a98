/*
 * Inserts ticket headers, turns the stock invariant report into a test expectation and names the
 * parameterised cases.
 */
#include "testing/stock_fixture.h"

#include "platform/core/datetime.h"
#include "plrin/domain/stock/stock_invariant.h"

namespace plr::testlib {

namespace pd = plr::plrdata;

// The id is read from the record after the insert. A failed insert marks the test failed but still
// returns, so the id then means nothing.
std::uint32_t StockTest::AddTicket(const in::domain::TicketFileSet& set, std::uint16_t batch, bool posted,
                                   const std::string& type) {
  pd::INTICKETRecord row;
  data::FileManager file(set.headerSchema(), row);
  row.BatchID = batch;
  row.Posted = posted ? 1 : 0;
  row.Date = core::MakeDate(3, 1, 2025);
  row.Type = type;
  EXPECT_EQ(file.Insert(), data::Status::kOk) << data::LastError().Message();
  return row.TicketID;
}

void StockTest::ExpectInvariant(const in::domain::OtherCommitments& otherLibraries) {
  const in::domain::StockInvariantReport r = in::domain::CheckStockInvariant(otherLibraries);
  EXPECT_TRUE(r.ok()) << r.Text();
}

// Element 0 of the tuple is the set, element 1 the backend; set 0 gives "First".
std::string SetOnBackendName(const ::testing::TestParamInfo<std::tuple<int, Backend>>& info) {
  return BackendCaseName(std::get<1>(info.param), std::get<0>(info.param) == 0 ? "First" : "Second");
}

}  // namespace plr::testlib
