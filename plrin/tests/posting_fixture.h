// The batch company of the posting tests in one ticket file set on both backends (param(): the set's
// index, 0 the first, 1 the second): posting batches of the set, its lines as stored, and an item's
// costs.
//
//   class MyPostingTest : public PostingSetTest {};
//   INSTANTIATE_TEST_SUITE_P(BothSets, MyPostingTest, testlib::SetsOnBackends(), testlib::SetOnBackendName);
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/core/decimal.h"
#include "plrin/domain/posting/posting.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "plrin/tests/batches_fixture.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/posting.h"
#include "testing/stock_fixture.h"

namespace plr::in::testing {

inline core::Decimal D(const char* s) {
  return core::Decimal::FromString(s);
}

using Place = std::tuple<std::string, std::string, std::string>;  // item, location, area

class PostingSetTest : public testlib::OnBackendsWith<BatchesTest, int> {
 protected:
  const domain::TicketFileSet& Set() const { return *domain::AllTicketSets()[param()]; }
  siblings::PostingSet PostingSetOf() const {
    return param() == 0 ? siblings::PostingSet::kFirst : siblings::PostingSet::kSecond;
  }

  // Posts the set's `batches` by posting type (pick tickets or adjustments).
  siblings::PostingResult Post(std::uint8_t type, std::vector<std::int32_t> batches = {1}) const {
    siblings::PostingRequest r;
    r.type = type;
    r.set = PostingSetOf();
    r.batches = std::move(batches);
    return posting::Post(r);
  }

  // A line of the set as stored (an empty line when there is none).
  domain::TicketLine Line(std::uint32_t detailId) const {
    domain::TicketFiles files(Set());
    return files.FetchLine(detailId).value_or(domain::TicketLine{});
  }

  // What the open layers of every place are worth: open quantity x the REAL unit cost as stored.
  static std::map<Place, core::Decimal> OpenLayers() {
    std::map<Place, core::Decimal> out;
    plrdata::INPURCHRecord row;
    data::FileManager file(plrdata::INPURCHSchema(), row);
    EXPECT_EQ(file.SetFileOrder(), data::Status::kOk);
    while (file.TryNext() == data::Status::kOk) {
      const core::Decimal open = row.Quantity.value() - row.QuantityUsed.value();
      if (open.IsZero()) continue;
      out[{row.ItemID.str(), row.LocationID.str(), row.BinID.str()}] +=
          open * core::Decimal::FromDouble(row.UnitCost);
    }
    for (auto& [place, value] : out) value = value.Round(4);
    return out;
  }

  // An item's standard, average and last costs.
  static void SetCosts(const std::string& item, double standard, double average, const char* last) {
    plrdata::INMASTERRecord row;
    data::FileManager file(plrdata::INMASTERSchema(), row);
    row.ItemID = item;
    ASSERT_EQ(file.TryFetch("KeyItemID"), data::Status::kOk);
    row.StandardCost = standard;
    row.AverageCost = average;
    row.LastCost = D(last);
    ASSERT_EQ(file.TryUpdate(), data::Status::kOk) << data::LastError().Message();
  }
};

}  // namespace plr::in::testing
