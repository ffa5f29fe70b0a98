// The item selection list over the second item buffer and the word search window.
#include "plrin/items/items.h"
#include "plrin/items/tests/item_fixture.h"
#include "suite/plrdata/globals.h"

namespace plr::in::testing {
namespace {

using ui::Window;

// Drives the item lookup and the word search window with scripted user steps and checks where the
// chosen item ends up. Each test queues steps on driver_ under a window's name before it calls the
// procedure that opens the window; Finished() then shows whether a step was left over. SetUp
// provides two active items and one inactive one, and puts CALLER in INM, so a pick that spilled
// from INM1 or MOD.SearchItemID into the caller's buffer would show. A close code of 1 stands for
// an accepted window and 2 for a cancelled one.
class ItemLookup : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    AddItem("BOLT-10", "Hex bolt 3/8", true, "10", "4");
    AddPrice("BOLT-10", 1, "1.25");
    AddItem("LONG-ITEM-ID-OF-25-CHARS1", "Deadbolt lock set", true, "2");
    AddItem("OLD-1", "Old washer", false);
    // The caller holds its own item in the INMASTER buffer.
    plrdata::INM = {};
    plrdata::INM.ItemID = "CALLER";
    plrdata::INM.Description = "The caller's item";
  }
};

TEST_F(ItemLookup, SelectLeavesTheItemInTheAliasBufferAndTheCallersItemAlone) {
  env_.SetRequest(ui::request::kSelect);
  driver_.In("BrowseINMasterAlias")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Select From the Item File");
        // OLD-1 is absent because it was added as inactive; the others come in id order.
        EXPECT_EQ(Column(w, "?Browse:1", 1),
                  (std::vector<std::string>{"BOLT-10", "LONG-ITEM-ID-OF-25-CHARS1"}));
        // SetUp gave BOLT-10 the quantities 10 and 4, and the column shows their difference with
        // four decimals.
        EXPECT_EQ(Column(w, "?Browse:1", 5)[0], "6.0000");
        // An item without a price record shows a blank here, not a zero price.
        EXPECT_EQ(Column(w, "?Browse:1", 8), (std::vector<std::string>{"1.25", ""}));
        EXPECT_FALSE(w.IsVisible(w.Id("?Insert")));
      })
      .DoubleClickRow("?Browse:1", 2)
      .ExpectClose(1);
  BrowseINMasterAlias();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(env_.Response(), 1);
  // The id has exactly 25 characters, so a field or copy that was too short would fail this
  // comparison.
  EXPECT_EQ(plrdata::INM1.ItemID.str(), "LONG-ITEM-ID-OF-25-CHARS1");
  EXPECT_EQ(plrdata::INM.ItemID.str(), "CALLER");
}

// Both item lists open with the focus on the list, so the list's keys work at once: in the lookup,
// Insert (its only way to add) opens the item form.
TEST_F(ItemLookup, ListsOpenFocusedOnTheListAndInsertAddsAtOnce) {
  driver_.In("BrowseINMaster")
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?Browse:1")); })
      .Press("?Close")
      .ExpectClose(1);
  BrowseINMaster();
  driver_.In("BrowseINMasterAlias")
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?Browse:1")); })
      .Key("InsertKey");
  driver_.In("UpdateINMaster").Press("?CANCEL").ExpectClose(2);
  // Cancelling the form returns to the lookup that is still open. These steps continue that
  // window, which is why opened() lists it once.
  driver_.In("BrowseINMasterAlias").Press("?Close").ExpectClose(1);
  BrowseINMasterAlias();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(driver_.opened(),
            (std::vector<std::string>{"BrowseINMaster", "BrowseINMasterAlias", "UpdateINMaster"}));
}

TEST_F(ItemLookup, CloseAnswersCancelledWhenSelectingAndInactiveItemsAreShownOnRequest) {
  env_.SetRequest(ui::request::kSelect);
  driver_.In("BrowseINMasterAlias")
      .Press("?IncludeInactive")
      .Do([](Window& w) {
        // The inactive OLD-1 joins the two active items.
        EXPECT_EQ(Column(w, "?Browse:1", 1).size(), 3u);
        EXPECT_EQ(w.Ctl("?Browse:1").list->Row(2).cells[1].colours.fg, 32768);
      })
      .Press("?Close")
      .ExpectClose(2);
  BrowseINMasterAlias();
  // Without a select request the same button closes with 1 instead of 2, so callers can read 2 as
  // "nothing was picked".
  driver_.In("BrowseINMasterAlias").Press("?Close").ExpectClose(1);
  env_.SetRequest(ui::request::kNone);
  BrowseINMasterAlias();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(ItemLookup, InsertAddsAnItemThroughTheFormAndKeepsTheCallersItem) {
  env_.SetRequest(ui::request::kSelect);
  driver_.In("BrowseINMasterAlias").Focus("?Browse:1").Key("InsertKey");
  driver_.In("UpdateINMaster")
      .Type("?INM:ItemID", "ANCHOR-1")
      .Type("?INM:Description", "Wedge anchor")
      .Type("?INM:Unit", "EA")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("BrowseINMasterAlias")
      .Do([](Window& w) { EXPECT_EQ(Highlighted(w, "?Browse:1"), "ANCHOR-1"); })
      .Press("?Select")
      .ExpectClose(1);
  BrowseINMasterAlias();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(plrdata::INM1.ItemID.str(), "ANCHOR-1");
  // The form's controls carry the INM prefix, yet after the whole round trip INM must still hold
  // the caller's item.
  EXPECT_EQ(plrdata::INM.ItemID.str(), "CALLER");
  EXPECT_TRUE(Item("ANCHOR-1"));

  // A read-only user gets the refusal instead of the form.
  plrdata::INREADONLY = 1;
  // No UpdateINMaster steps are queued: the refusal message is answered and the lookup stays open
  // until it is closed.
  driver_.In("BrowseINMasterAlias")
      .Focus("?Browse:1")
      .Key("InsertKey")
      .Answer("&OK")
      .Press("?Close")
      .ExpectClose(2);
  env_.SetRequest(ui::request::kSelect);
  BrowseINMasterAlias();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(driver_.messages().back().request.title, "Insufficient Access");
}

TEST_F(ItemLookup, WordSearchWithSeveralWordsReturnsTheWholeId) {
  // Both fields are shared state that the search reads or fills, so they are set first to keep
  // earlier values out of the result.
  MOD.SearchIncludeInactive = 0;
  MOD.SearchItemID.Clear();
  driver_.In("SearchINMaster")
      .Do([](Window& w) {
        // Before any search: every active item.
        EXPECT_EQ(Column(w, "?List", 1), (std::vector<std::string>{"BOLT-10", "LONG-ITEM-ID-OF-25-CHARS1"}));
      })
      .Type("?SearchText", "bolt lock")
      .Do([](Window& w) {
        // Both words must match, in either case: "Deadbolt lock set" contains BOLT and LOCK, while
        // BOLT-10 has no LOCK.
        EXPECT_EQ(Column(w, "?List", 1), (std::vector<std::string>{"LONG-ITEM-ID-OF-25-CHARS1"}));
        EXPECT_EQ(w.focus(), w.Id("?List"));
      })
      .Type("?SearchText", "BOLT")
      .Do([](Window& w) { EXPECT_EQ(Column(w, "?List", 1).size(), 2u); })
      .Type("?SearchText", "bolt lock")
      .Press("?OK")
      .ExpectClose(1);
  SearchINMaster();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The result is the id of the found row, in full, and not the words typed.
  EXPECT_EQ(MOD.SearchItemID.str(), "LONG-ITEM-ID-OF-25-CHARS1");
  EXPECT_EQ(plrdata::INM.ItemID.str(), "CALLER");

  MOD.SearchItemID.Clear();
  // Only the inactive OLD-1 contains "washer", so Cancel is pressed with no match listed and the
  // cleared id must stay blank.
  driver_.In("SearchINMaster").Type("?SearchText", "washer").Press("?Cancel").ExpectClose(2);
  SearchINMaster();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(MOD.SearchItemID.IsBlank());
}

}  // namespace
}  // namespace plr::in::testing
