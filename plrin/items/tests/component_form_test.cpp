// The component form through the scripted driver: adding a plain component, the bundle choice with its
// recursion check ("Add &Item" and "Add &Parts"), the zero quantity question and the rights at every
// write.
#include <gtest/gtest.h>

#include "platform/core/ini.h"
#include "plrin/items/component_form.h"
#include "plrin/items/item_wizard.h"
#include "plrin/items/items.h"
#include "plrin/items/tests/bundles_vendors_fixture.h"
#include "suite/plrdata/globals.h"

namespace plr::in::testing {
namespace {

using ui::Window;

class ComponentForm : public BundlesVendorsTest {
 protected:
  void SetUp() override {
    BundlesVendorsTest::SetUp();
    AddItem("KIT", "Service Kit", "B");
    AddItem("WIRE", "Copper Wire", "N", "FT");
    AddItem("BOX", "Junction Box", "N", "EA");
    AddItem("OUTER", "Outer Kit", "B");  // holds KIT
    AddComponent("OUTER", "KIT", 1);
    AddItem("SUB", "Breaker Set", "B");  // parts offered by "Add Parts"
    AddItem("P1", "Breaker 20A", "N", "EA");
    AddItem("P2", "Breaker 30A", "N", "PR");
    AddComponent("SUB", "P1", 12.345);
    AddComponent("SUB", "P2", 0.125, "PR");
  }
  // Opens the form for the parent item with a request (the row in the INASMBLY buffer for 2 and 3).
  int Open(const std::string& parent, int request, const std::optional<plrdata::INASMBLYRecord>& row = {}) {
    plrdata::INM = *Item(parent);
    if (row) {
      // As a list leaves it: the row read through the thread's file manager.
      plrdata::INA = {};
      plrdata::INA.RecordID = row->RecordID;
      EXPECT_EQ(plrdata::Access.INASMBLY.Fetch("KeyRecordID"), data::Status::kOk);
    }
    FillBundleAncestors(parent);
    env_.SetRequest(request);
    UpdateINAsmbly();
    return env_.Response();
  }
};

TEST_F(ComponentForm, APlainItemIsAddedWithItsUnitAndTheParentOfTheItemForm) {
  driver_.In("UpdateINAsmbly")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Adding a Component");
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INA:Quantity"))), "1.0000");
      })
      .Type("?INA:UnitName", "ROLL")
      .Type("?INA:MemberItemID", "wire")
      .Do([](Window& w) {
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?ITEMDESC"))), "Copper Wire");
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INA:UnitName"))),
                  "FT");  // the item's unit replaces the typed one
      })
      .Type("?INA:Quantity", "2.5")
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Open("KIT", 1), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const auto rows = Components("KIT");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].MemberItemID.str(), "WIRE");
  EXPECT_DOUBLE_EQ(rows[0].Quantity, 2.5);
  EXPECT_EQ(rows[0].UnitName.str(), "FT");

  // An id of 25 characters is kept whole, on the form and in the row.
  const std::string longId = "COPPER-WIRE-THHN-12-AWG-R";
  AddItem(longId, "Copper wire on a reel", "N", "RL");
  driver_.In("UpdateINAsmbly")
      .Type("?INA:MemberItemID", longId)
      .Do([&](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id("?INA:MemberItemID"))), longId); })
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Open("KIT", 1), 1);
  ASSERT_EQ(Components("KIT").size(), 2u);
  EXPECT_EQ(Components("KIT")[1].MemberItemID.str(), longId);
}

// A component's id typed in another case finds its item and is stored as the item file holds it; one
// matching exactly is taken as typed.
TEST_F(ComponentForm, AnIdTypedInAnotherCaseIsStoredAsTheItemFileHoldsIt) {
  AddItem("audit-b01", "Audit sample", "N", "EA");
  AddItem("box", "Small box", "N", "EA");
  AddItem("clip-7", "Spring clip", "N", "EA");
  struct Case {
    const char* typed;
    const char* stored;
    const char* description;  // nullptr: the unit typed, then the id, and OK before the id is left
  };
  const Case cases[] = {{"Audit-B01", "audit-b01", "Audit sample"},
                        {"box", "box", "Small box"},
                        {"BOX", "BOX", "Junction Box"},
                        {"CLIP-7", "clip-7", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    driver_.In("UpdateINAsmbly");
    if (c.description != nullptr) {
      driver_.Type("?INA:MemberItemID", c.typed).Do([&](Window& w) {
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INA:MemberItemID"))), c.stored);
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?ITEMDESC"))), c.description);
      });
    } else {
      driver_.Type("?INA:UnitName", "EA").Do([&](Window& w) {
        w.UserFocus(w.Id("?INA:MemberItemID"));
        w.UserEdit(w.Id("?INA:MemberItemID"), c.typed);
      });
    }
    driver_.Press("?OK").ExpectClose(1);
    EXPECT_EQ(Open("KIT", 1), 1);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    int stored = 0;
    for (const auto& row : Components("KIT")) stored += row.MemberItemID.str() == c.stored ? 1 : 0;
    EXPECT_EQ(stored, 1);
  }
}

TEST_F(ComponentForm, AddItemRefusesABundleThatHoldsTheParent) {
  // Adding the bundle being edited clears the component.
  driver_.In("UpdateINAsmbly").Type("?INA:MemberItemID", "KIT");
  driver_.Answer("Add &Item").Answer("&OK");
  driver_.In("UpdateINAsmbly")
      .Do([](Window& w) {
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INA:MemberItemID"))), "");
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?ITEMDESC"))), "");
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Open("KIT", 1), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(MessageTitles(), (std::vector<std::string>{"Add Bundle or Parts?", "Recursive Conflict"}));
  EXPECT_EQ(driver_.messages()[1].request.Lines(),
            (std::vector<std::string>{"Adding this item to this bundle would create a ",
                                      "recursive relationship. It cannot be added at this time."}));

  // Changing a component to a bundle that holds the parent restores the earlier component.
  const std::uint32_t id = AddComponent("KIT", "WIRE", 3, "FT");
  auto row = Components("KIT").front();
  ASSERT_EQ(row.RecordID, id);
  driver_.In("UpdateINAsmbly")
      .Do([](Window& w) { EXPECT_EQ(w.title, "Changing a Component"); })
      .Type("?INA:MemberItemID", "OUTER");
  driver_.Answer("Add &Item").Answer("&OK");
  driver_.In("UpdateINAsmbly")
      .Do([](Window& w) {
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INA:MemberItemID"))), "WIRE");
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?ITEMDESC"))), "Copper Wire");
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INA:UnitName"))), "FT");
      })
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Open("KIT", 2, row), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(Components("KIT").size(), 1u);
  EXPECT_EQ(Components("KIT")[0].MemberItemID.str(), "WIRE");

  // A bundle that does not hold the parent is added as one component.
  driver_.In("UpdateINAsmbly").Type("?INA:MemberItemID", "SUB");
  driver_.Answer("Add &Item");
  driver_.In("UpdateINAsmbly")
      .Do([](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id("?ITEMDESC"))), "Breaker Set"); })
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Open("KIT", 1), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Components("KIT").size(), 2u);
}

TEST_F(ComponentForm, AddPartsWritesEveryPartWithItsQuantityAsStoredAndAnswersCompleted) {
  AddComponent("KIT", "BOX", 1);
  driver_.In("UpdateINAsmbly").Type("?INA:MemberItemID", "SUB");
  driver_.Answer("Add &Parts");
  driver_.In("GetPartsMessage")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?PartsList", 1), (std::vector<std::string>{"P1", "P2"}));
        EXPECT_EQ(Column(w, "?PartsList", 2), (std::vector<std::string>{"Breaker 20A", "Breaker 30A"}));
        const auto quantities = Column(w, "?PartsList", 3);
        ASSERT_EQ(quantities.size(), 2u);
        EXPECT_EQ(core::LeftJustify(quantities[0]), "12.35");  // two places shown, stored as typed
        EXPECT_EQ(core::LeftJustify(quantities[1]), "0.13");
        const auto& cells = w.Ctl("?PartsList").list->Row(0).cells;
        EXPECT_EQ(cells[0].colours.bg, plrdata::GLO.LISTBOXGREENBAR);
        EXPECT_EQ(w.Ctl("?PartsList").list->Row(1).cells[0].colours.bg, core::kNoColour);
      })
      .Press("?Yes")
      .ExpectClose(1);
  driver_.In("UpdateINAsmbly").ExpectClose(1);
  EXPECT_EQ(Open("KIT", 1), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(PartsAccepted, 1);
  const auto rows = Components("KIT");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].MemberItemID.str(), "P1");
  EXPECT_DOUBLE_EQ(rows[1].Quantity, 12.345);
  EXPECT_EQ(rows[1].UnitName.str(), "EA");
  EXPECT_EQ(rows[2].MemberItemID.str(), "P2");
  EXPECT_DOUBLE_EQ(rows[2].Quantity, 0.125);
  EXPECT_EQ(rows[2].UnitName.str(), "PR");
  // The caller finds the last part written in the buffer.
  EXPECT_EQ(plrdata::INA.RecordID, rows[2].RecordID);
}

TEST_F(ComponentForm, AddPartsIsCheckedForCirclesAndWritesNothingOnNo) {
  // SUB2's parts include KIT's holder OUTER: adding them to KIT would make a circle.
  AddItem("SUB2", "Mixed Set", "B");
  AddComponent("SUB2", "P1", 1);
  AddComponent("SUB2", "OUTER", 1);
  driver_.In("UpdateINAsmbly").Type("?INA:MemberItemID", "SUB2");
  driver_.Answer("Add &Parts");
  driver_.In("GetPartsMessage").Press("?Yes").ExpectClose(1);
  driver_.Answer("&OK");
  driver_.In("UpdateINAsmbly")
      .Do([](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id("?INA:MemberItemID"))), ""); })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Open("KIT", 1), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(MessageTitles().back(), "Recursive Conflict");
  EXPECT_TRUE(Components("KIT").empty());

  // "&No" closes the form without writing.
  driver_.In("UpdateINAsmbly").Type("?INA:MemberItemID", "SUB");
  driver_.Answer("Add &Parts");
  driver_.In("GetPartsMessage").Press("?No").ExpectClose(2);
  driver_.In("UpdateINAsmbly").ExpectClose(2);
  EXPECT_EQ(Open("KIT", 1), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(PartsAccepted, 0);
  EXPECT_TRUE(Components("KIT").empty());
}

TEST_F(ComponentForm, AZeroQuantityIsSavedOnlyWhenConfirmed) {
  driver_.In("UpdateINAsmbly").Type("?INA:MemberItemID", "BOX").Type("?INA:Quantity", "0").Press("?OK");
  driver_.Answer("&No");
  driver_.In("UpdateINAsmbly")
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?INA:Quantity")); })
      .Press("?OK");
  driver_.Answer("&Yes");
  driver_.In("UpdateINAsmbly").ExpectClose(1);
  EXPECT_EQ(Open("KIT", 1), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(MessageTitles(), (std::vector<std::string>{"Confirm Zero Quantity", "Confirm Zero Quantity"}));
  ASSERT_EQ(Components("KIT").size(), 1u);
  EXPECT_DOUBLE_EQ(Components("KIT")[0].Quantity, 0);
}

TEST_F(ComponentForm, EveryWriteChecksTheReadOnlyFlagAndTheItemRight) {
  AddComponent("KIT", "BOX", 1);
  const auto row = Components("KIT").front();
  struct Case {
    bool readOnly;
    std::uint8_t maintain;
    const char* title;
  };
  for (const Case& c : {Case{true, 1, "Insufficient Access"}, Case{false, 0, "Access Denied"}}) {
    SCOPED_TRACE(c.title);
    plrdata::INREADONLY = c.readOnly ? 1 : 0;
    SetUser(c.maintain);
    // OK on the form.
    driver_.In("UpdateINAsmbly").Type("?INA:MemberItemID", "WIRE").Press("?OK");
    driver_.Answer("&OK");
    driver_.In("UpdateINAsmbly").Press("?CANCEL").ExpectClose(2);
    EXPECT_EQ(Open("KIT", 1), 2);
    // A delete request, carried out without the window.
    driver_.Answer("&OK");
    EXPECT_EQ(Open("KIT", 3, row), 2);
    // "Add Parts".
    driver_.In("UpdateINAsmbly").Type("?INA:MemberItemID", "SUB");
    driver_.Answer("Add &Parts");
    driver_.In("GetPartsMessage").Press("?Yes").ExpectClose(1);
    driver_.Answer("&OK");
    driver_.In("UpdateINAsmbly").Press("?CANCEL").ExpectClose(2);
    EXPECT_EQ(Open("KIT", 1), 2);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    EXPECT_EQ(Components("KIT").size(), 1u);
  }
  const auto titles = MessageTitles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Insufficient Access"), 3);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Access Denied"), 3);

  // With the rights back, the delete request removes the row without a window.
  plrdata::INREADONLY = 0;
  SetUser(1);
  EXPECT_EQ(Open("KIT", 3, row), 1);
  EXPECT_TRUE(Components("KIT").empty());
}

TEST_F(ComponentForm, TheAncestorsOfAnItemEndWhereBundlesContainEachOther) {
  AddComponent("KIT", "OUTER", 1);  // OUTER holds KIT, and now KIT holds OUTER
  AddItem("TOP", "Top", "B");
  AddComponent("TOP", "OUTER", 1);
  AddItem("ASM", "Assembly", "A");
  AddComponent("ASM", "KIT", 1);  // not a bundle: not an ancestor
  FillBundleAncestors("KIT");
  std::vector<std::string> ids;
  for (const auto& r : BundleAncestorsQ) ids.push_back(r.RQITEMID.str());
  EXPECT_EQ(ids, (std::vector<std::string>{"KIT", "OUTER", "TOP"}));
}

// The item form tracks every row "Add Parts" writes for a new item: they follow a changed id on save
// and go with a cancelled item.
TEST_F(ComponentForm, EveryPartAddedToANewItemFollowsItsIdAndGoesWhenItIsCancelled) {
  struct Case {
    bool save;
    const char* typed;
    const char* saved;
  };
  core::IniFile(dir_ / "PLSetup.ini").Set(ItemWizard::kSection, ItemWizard::kKey, "0");  // the plain form
  for (const Case& c : {Case{true, "NEW-1", "NEW-2"}, Case{false, "NEW-3", "NEW-4"}}) {
    SCOPED_TRACE(c.saved);
    driver_.In("UpdateINMaster")
        .Type("?INM:ItemID", c.typed)
        .Type("?INM:Description", "New kit")
        .Type("?INM:Unit", "EA")
        .Press("?Tab:Assembly")
        .Press("?AssemblyType:Assembly")
        .Press("?INSERTASSEMBLYITEM");
    driver_.In("UpdateINAsmbly").Type("?INA:MemberItemID", "SUB");
    driver_.Answer("Add &Parts");
    driver_.In("GetPartsMessage").Press("?Yes").ExpectClose(1);
    driver_.In("UpdateINAsmbly").ExpectClose(1);
    driver_.In("UpdateINMaster").Press("?Tab:General").Type("?INM:ItemID", c.saved);
    if (c.save) {
      driver_.Press("?OK").ExpectClose(1);
    } else {
      driver_.Press("?CANCEL").ExpectClose(2);
    }
    env_.SetRequest(ui::request::kInsert);
    plrdata::Access.INMASTER.Clear();
    UpdateINMaster();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    EXPECT_TRUE(Components(c.typed).empty());
    std::vector<std::string> parts;
    for (const auto& row : Components(c.saved)) parts.push_back(row.MemberItemID.str());
    EXPECT_EQ(parts, c.save ? (std::vector<std::string>{"P1", "P2"}) : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace plr::in::testing
