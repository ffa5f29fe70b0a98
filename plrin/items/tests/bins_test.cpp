// The area lookups, plain and with an item's quantities, through the scripted driver.
#include "platform/core/text.h"
#include "plrin/items/locations.h"
#include "plrin/items/tests/locations_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;

// Holds the stock that both lookups are tried on, and a snapshot of the caller's buffers. Each
// test fills those buffers, queues a script for the window, sets the request globals and calls the
// lookup. It then checks the answer in INBN and that INL, INM and INI still hold what the caller
// had put there.
class AreaLookupTest : public LocationsTest {
 protected:
  void SetUp() override {
    LocationsTest::SetUp();
    AddLocation("MAIN", "Main Warehouse");
    AddLocation("TRUCK1", "Truck One", "T");
    // B2 goes in before A1, so a list that shows A1 first is ordered by area id and not by entry.
    // TRUCK1 has an A1 too, which must stay out of MAIN's rows.
    AddArea("MAIN", "B2", "Back Room");
    AddArea("MAIN", "A1", "Aisle One");
    AddArea("TRUCK1", "A1", "Truck Bed");
    // A local record with its own file manager stores the item, so the global INM buffer is not
    // used for it.
    pd::INMASTERRecord item;
    data::FileManager items(pd::INMASTERSchema(), item);
    item.ItemID = "BOLT";
    item.Description = "Hex Bolt";
    item.LastCost = core::Decimal::FromString("1.25");
    item.AverageCost = 1.5;
    ASSERT_EQ(items.Insert(), data::Status::kOk);
    AddStock("BOLT", "MAIN", "A1", "10", "10");
    AddStock("BOLT", "MAIN", "B2", "2", "5");
    AddStock("BOLT", "TRUCK1", "A1", "7");
  }

  // Cell text with the blanks on both sides removed, so that the padding of a number does not
  // enter the comparison.
  static std::vector<std::string> Trimmed(ui::Window& w, const std::string& list, int column) {
    std::vector<std::string> out;
    for (const auto& s : Column(w, list, column)) out.push_back(core::Clip(core::LeftJustify(s)));
    return out;
  }

  // Puts values into the caller's buffers (and a current row) that a lookup must leave alone.
  void FillCallerBuffers() {
    // The fetch makes TRUCK1 the current row, while the lookups below show MAIN; a lookup that
    // read through this buffer would leave MAIN in it. A failed ASSERT here leaves only this
    // helper, not the test.
    pd::INL.LocationID = "TRUCK1";
    ASSERT_EQ(pd::Access.INLOC.TryFetch("KeyLocationID"), data::Status::kOk);
    callerLocationRow_ = pd::Access.INLOC.CurrentRowId();
    pd::INM.ItemID = "CALLER";
    pd::INM.LastCost = core::Decimal(99);
    pd::INI.ItemID = "CALLER";
    pd::INI.Quantity = core::Decimal(42);
  }
  void ExpectCallerBuffersKept() {
    EXPECT_EQ(pd::INL.LocationID, "TRUCK1");
    EXPECT_EQ(pd::INL.Description, "Truck One");
    EXPECT_EQ(pd::Access.INLOC.CurrentRowId(), callerLocationRow_);
    EXPECT_EQ(pd::INM.ItemID, "CALLER");
    EXPECT_EQ(pd::INM.LastCost.value(), core::Decimal(99));
    EXPECT_EQ(pd::INI.ItemID, "CALLER");
    EXPECT_EQ(pd::INI.Quantity.value(), core::Decimal(42));
  }

  // Row id of TRUCK1, set by FillCallerBuffers, which must therefore run before
  // ExpectCallerBuffersKept.
  std::int64_t callerLocationRow_ = 0;
};

TEST_F(AreaLookupTest, ListsTheAreasOfTheLocationAndAnswersTheChosenOne) {
  FillCallerBuffers();
  // The script is queued first because the call below returns only after the window has closed.
  // The b key moves the selection to B2, the second row.
  driver_.In("BrowseINBin")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.title, "Area Lookup");
        EXPECT_EQ(w.Screen(w.Id("?LocationLine")), "MAIN - Main Warehouse");
        EXPECT_EQ(Column(w, "?Browse:1", 1), (std::vector<std::string>{"A1", "B2"}));
        EXPECT_TRUE(w.IsVisible(w.Id("?Select")));
      })
      .KeyOn("?Browse:1", "bKey")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?Browse:1").selected, 2); })
      .Press("?Select")
      .ExpectClose(1);
  // JOBFIELD carries the location id; request 4 opens the window for selecting, which makes
  // ?Select visible.
  pd::JOBFIELD = "MAIN";
  pd::GLOBALREQUEST = 4;
  BrowseINBin();
  ASSERT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(pd::GLOBALRESPONSE, 1);
  // INBN is the one buffer the lookup is meant to change: it carries the chosen area back.
  EXPECT_EQ(pd::INBN.LocationID, "MAIN");
  EXPECT_EQ(pd::INBN.BinID, "B2");
  EXPECT_EQ(pd::INBN.Description, "Back Room");
  ExpectCallerBuffersKept();

  // A location that does not exist: a blank line and no areas; Close answers 2 when selecting.
  driver_.In("BrowseINBin")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Screen(w.Id("?LocationLine")), "");
        EXPECT_TRUE(Column(w, "?Browse:1", 1).empty());
      })
      .Press("?Close")
      .ExpectClose(2);
  pd::JOBFIELD = "NOWHERE";
  pd::GLOBALREQUEST = 4;
  BrowseINBin();
  EXPECT_EQ(pd::GLOBALRESPONSE, 2);

  // With request 0 there is nothing to select: the button is hidden and Close answers 1 instead of
  // 2.
  driver_.In("BrowseINBin")
      .Do([](ui::Window& w) { EXPECT_FALSE(w.IsVisible(w.Id("?Select"))); })
      .Press("?Close")
      .ExpectClose(1);
  pd::JOBFIELD = "TRUCK1";
  pd::GLOBALREQUEST = 0;
  BrowseINBin();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(AreaLookupTest, ShowsTheItemsQuantitiesInEachArea) {
  FillCallerBuffers();
  driver_.In("BrowseINBinQ")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Screen(w.Id("?ItemLine")), "BOLT  -  Hex Bolt");
        EXPECT_EQ(w.Screen(w.Id("?LocationLine")), "MAIN - Main Warehouse");
        EXPECT_EQ(core::LeftJustify(w.Screen(w.Id("?LastCost"))), "1.25");
        EXPECT_EQ(core::LeftJustify(w.Screen(w.Id("?AverageCost"))), "1.50");
        EXPECT_EQ(Column(w, "?Browse:1", 1), (std::vector<std::string>{"A1", "B2"}));
        // Only MAIN's stock counts: A1 shows 10, without the 7 that lie in A1 of TRUCK1. Column 5
        // is column 3 less column 4: 10 - 10 = 0 and 2 - 5 = -3.
        EXPECT_EQ(Trimmed(w, "?Browse:1", 3), (std::vector<std::string>{"10.0000", "2.0000"}));
        EXPECT_EQ(Trimmed(w, "?Browse:1", 4), (std::vector<std::string>{"10.0000", "5.0000"}));
        // Fully committed shows 0; more committed than on hand shows a negative quantity.
        EXPECT_EQ(Trimmed(w, "?Browse:1", 5), (std::vector<std::string>{"0.0000", "-3.0000"}));
      })
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?Browse:1").selected, 2); })  // the caller's area
      .SelectRow("?Browse:1", 1)
      .Press("?Select")
      .ExpectClose(1);
  // The area already in INBN decides the row selected at opening. The script then picks row 1, so
  // the A1 found afterwards can only come from the selection.
  pd::INBN.BinID = "B2";
  // BOLT and 21 blanks make up exactly 25 characters, so the trailing text begins at the 26th.
  pd::JOBFIELD = "MAIN";
  // Only the first 25 characters are the item id.
  pd::REPORTFILTER = std::string("BOLT") + std::string(21, ' ') + "TRAILING TEXT";
  pd::GLOBALREQUEST = 4;
  BrowseINBinQ();
  ASSERT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(pd::GLOBALRESPONSE, 1);
  EXPECT_EQ(pd::INBN.BinID, "A1");
  ExpectCallerBuffersKept();

  // An item that does not exist: a blank line, zero quantities and zero costs.
  driver_.In("BrowseINBinQ")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Screen(w.Id("?ItemLine")), "");
        // Both areas are still listed, since the rows come from the location and only the
        // quantities from the item.
        EXPECT_EQ(Trimmed(w, "?Browse:1", 3), (std::vector<std::string>{"0.0000", "0.0000"}));
        EXPECT_EQ(core::LeftJustify(w.Screen(w.Id("?LastCost"))), "0.00");
      })
      .Press("?Close")
      .ExpectClose(2);
  // JOBFIELD is not set again: it still holds MAIN from the first call.
  pd::REPORTFILTER = "NOSUCHITEM";
  pd::GLOBALREQUEST = 4;
  BrowseINBinQ();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::in::testing
