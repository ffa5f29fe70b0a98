// Item duplication through the scripted driver: what is copied, the refusals before the copy, and the
// copy as one transaction (a failure after the item insert, files held by another user).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/data/company.h"
#include "platform/data/fault_plan.h"
#include "platform/data/sqlite/connection.h"
#include "platform/data/transaction.h"
#include "plrin/items/duplicate_item.h"
#include "plrin/items/items.h"
#include "plrin/items/tests/bundles_vendors_fixture.h"
#include "suite/plrdata/globals.h"
#include "testing/another_user.h"

namespace plr::in::testing {
namespace {

using ui::Window;

// Each test queues its steps on the driver and then calls DuplicateItem, which plays them. The
// window starts from the values in MOD, so Prepare has to run before that call. A close result of
// 1 follows a completed copy, 2 follows Cancel or the close box.
class Duplication : public BundlesVendorsTest {
 protected:
  void SetUp() override {
    BundlesVendorsTest::SetUp();
    plrdata::GLO.LOGUSERACTIVITY = 2;
    AddItem("KIT", "Service Kit", "B", "EA", "12.5");
    AddItem("WIRE", "Copper Wire", "N", "FT");
    AddItem("BOX", "Junction Box");
    AddItem("BIG", "Big Kit", "B");
    AddComponent("KIT", "WIRE", 25, "FT");
    AddComponent("KIT", "BOX", 2);
    AddComponent("BIG", "KIT", 1);  // KIT is a member here: not copied
    AddPrice("KIT", 1, "99.95");
    AddPrice("KIT", 2, "89.50");
    AddVendorPrice("KIT", 7, "61.25", 1, "EA", 1, "K-1");
    // The kit has stock of its own: the copy must not.
    plrdata::INMASTERRecord r;
    data::FileManager items(plrdata::INMASTERSchema(), r);
    r.ItemID = "KIT";
    EXPECT_EQ(items.Fetch("KeyItemID"), data::Status::kOk);
    // The stock figures are non-zero so that a zero in the copy proves a reset. Category goes
    // through the same update and is expected to be carried over.
    r.OnHand = 14;
    r.OnOrder = 6;
    r.Committed = 3;
    r.Quantity = 14;
    r.Category = "Kits";
    EXPECT_EQ(items.Update(), data::Status::kOk);
  }
  // The source must exist, since the optional from Item is dereferenced directly. KIT gives the
  // proposed description "Copy of Service Kit"; the target id is cleared so that an id from an
  // earlier run cannot stand in the window.
  void Prepare(const std::string& source) {
    const auto item = Item(source);
    MOD.SourceItemID = source;
    MOD.SourceItemDescription = item->Description;
    MOD.TargetItemID.Clear();
    MOD.TargetItemDescription = "Copy of " + item->Description.str();
  }
  // Reads in file order until TryNext returns anything but kOk, so an empty log gives an empty
  // vector.
  std::vector<plrdata::USERLOGRecord> Activity() {
    plrdata::USERLOGRecord row;
    data::FileManager file(plrdata::USERLOGSchema(), row);
    file.SetFileOrder();
    std::vector<plrdata::USERLOGRecord> out;
    while (file.TryNext() == data::Status::kOk) out.push_back(row);
    return out;
  }
};

TEST_F(Duplication, CopiesTheItemItsComponentsAndPricesWithoutStock) {
  Prepare("KIT");
  driver_.In("DuplicateItem")
      .Do([](Window& w) {
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?SourceItemID"))), "KIT");
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?TargetItemDescription"))), "Copy of Service Kit");
      })
      .Type("?TargetItemID", "KIT-2")
      .Press("?Proceed")
      .ExpectClose(1);
  DuplicateItem();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(driver_.messages().empty());
  EXPECT_EQ(MOD.TargetItemID.str(), "KIT-2");
  const auto copy = Item("KIT-2");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Description.str(), "Copy of Service Kit");
  EXPECT_EQ(copy->Category.str(), "Kits");
  EXPECT_EQ(copy->AssemblyType.str(), "B");
  EXPECT_EQ(copy->DefaultPurchasePrice.value(), core::Decimal::FromString("12.5"));
  EXPECT_NE(copy->RecordID, Item("KIT")->RecordID);
  EXPECT_TRUE(copy->OnHand.IsZero());
  EXPECT_TRUE(copy->OnOrder.IsZero());
  EXPECT_TRUE(copy->Committed.IsZero());
  EXPECT_TRUE(copy->Quantity.IsZero());
  const auto components = Components("KIT-2");
  ASSERT_EQ(components.size(), 2u);
  // WIRE was added to the kit before BOX, and the copy is expected to list it first too: entry
  // order, not alphabetical.
  EXPECT_EQ(components[0].MemberItemID.str(), "WIRE");
  EXPECT_DOUBLE_EQ(components[0].Quantity, 25);
  EXPECT_EQ(components[0].UnitName.str(), "FT");
  // BIG holds one row, KIT, before and after; a second row would mean that KIT's membership had
  // been copied along with its components.
  EXPECT_EQ(Components("BIG").size(), 1u);  // the copy is a member of nothing
  const auto prices = Prices("KIT-2");
  ASSERT_EQ(prices.size(), 2u);
  // Prices are compared as decimals, so the "89.50" entered equals 89.5 here; index 1 is price
  // level 2.
  EXPECT_EQ(prices[1].Price.value(), core::Decimal::FromString("89.5"));
  const auto vendors = VendorPrices("KIT-2");
  ASSERT_EQ(vendors.size(), 1u);
  EXPECT_EQ(vendors[0].Catalog.str(), "K-1");
  EXPECT_EQ(Components("KIT").size(), 2u);  // the source keeps its rows
  const auto activity = Activity();
  // Six rows are copied (one item, two components, two prices, one vendor price), yet the whole
  // copy is logged as a single activity.
  ASSERT_EQ(activity.size(), 1u);
  EXPECT_EQ(activity[0].Activity.str(), "IN Maintain Item Price File");
  EXPECT_EQ(activity[0].Description.str(), "Added item (KIT-2) Copy of Service Kit by duplicating item KIT");
}

TEST_F(Duplication, AFailureAfterTheItemInsertUndoesTheWholeCopy) {
  // The fault is tied to an INASMBLY insert whose ItemID is KIT-2, so the item row is already in
  // the transaction when it strikes.
  data::FaultPlan::Add({.kind = data::WriteKind::kInsert,
                        .file = "INASMBLY",
                        .status = data::Status::kDriverError,
                        .driverMessage = "disk quota exceeded",
                        .field = "ItemID",
                        .value = "KIT-2"});
  Prepare("KIT");
  driver_.In("DuplicateItem").Type("?TargetItemID", "KIT-2").Press("?Proceed");
  driver_.Answer("&OK");
  driver_.In("DuplicateItem").Press("?Cancel").ExpectClose(2);
  DuplicateItem();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_NE(driver_.messages()[0].request.text.find("Inserting INAsmbly"), std::string::npos)
      << driver_.messages()[0].request.text;
  // Item, components, prices and log are each looked up: the item row written before the fault has
  // to be gone with the rest, and no activity may claim a copy.
  EXPECT_FALSE(Item("KIT-2"));
  EXPECT_TRUE(Components("KIT-2").empty());
  EXPECT_TRUE(Prices("KIT-2").empty());
  EXPECT_TRUE(Activity().empty());
  // Cancel blanks both target fields, whereas the close box leaves them as typed.
  EXPECT_TRUE(MOD.TargetItemID.IsBlank());
  EXPECT_TRUE(MOD.TargetItemDescription.IsBlank());
}

TEST_F(Duplication, FilesHeldByAnotherUserWriteNothingAndSaySo) {
  // The wait for a lock is cut to 200 ms to keep the test short. The setting belongs to Company as
  // a whole, so it is put back to 5000 ms below.
  data::Company::SetBusyTimeout(std::chrono::milliseconds(200));
  testlib::AnotherUser other;
  std::unique_ptr<data::Transaction> held;
  // The transaction is opened and later destroyed inside Run, so both happen as the other user;
  // held outlives this lambda to keep INMASTER taken while DuplicateItem runs.
  other.Run([&] {
    held = std::make_unique<data::Transaction>(
        std::initializer_list<std::reference_wrapper<data::FileManager>>{plrdata::Access.INMASTER});
    ASSERT_TRUE(held->Started());
  });
  Prepare("KIT");
  driver_.In("DuplicateItem").Type("?TargetItemID", "KIT-2").Press("?Proceed");
  driver_.Answer("&OK");
  driver_.In("DuplicateItem").Press("?Cancel").ExpectClose(2);
  DuplicateItem();
  other.Run([&] { held.reset(); });
  data::Company::SetBusyTimeout(std::chrono::milliseconds(5000));
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(MessageTitles(), (std::vector<std::string>{"Files Busy"}));
  EXPECT_FALSE(Item("KIT-2"));
}

// A company that cannot be written is never reported as busy: the commit that finds the disk full,
// and the transaction a damaged company refuses, say why; nothing is copied.
TEST_F(Duplication, AFailureOfTheCompanyNamesItsCauseNotABusyFile) {
  const struct {
    const char* name;
    std::function<void()> arrange;
    const char* title;
    const char* text;  // the whole text, or with `rest`, its beginning
    const char* rest;  // what the text holds after the beginning (the damage names its finding file)
  } cases[] = {
      {"full disk at commit",
       [] {
         // The fault is set on the commit, so the inserts succeed and the failure comes when the
         // finished copy is to be made permanent. SQLITE_FULL is SQLite's code for a full disk.
         data::PlannedFault full;
         full.kind = data::WriteKind::kCommit;
         full.file = "INMaster";
         full.driverCode = SQLITE_FULL;
         data::FaultPlan::Add(full);
       },
       "", "File System Error Committing INMaster|The disk is full.", nullptr},
      {"damaged company", [] { data::sqlite::NoteDamaged(); }, "File Error",
       "The inventory files cannot be written.|The company database is damaged; nothing more is written to "
       "it. Restore it from a backup: close every workstation that has the company open, copy the backup "
       "over "
       "company.db",
       "company.db-damaged and stands until the file reads sound.|Nothing was saved."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The driver keeps its messages from case to case, so the count before the run is the index of
    // the message this case adds: 0 in the first case, 1 in the second.
    const std::size_t shown = driver_.messages().size();
    c.arrange();
    Prepare("KIT");
    driver_.In("DuplicateItem").Type("?TargetItemID", "KIT-2").Press("?Proceed");
    driver_.Answer("&OK");
    driver_.In("DuplicateItem").Press("?Cancel").ExpectClose(2);
    DuplicateItem();
    // Both states are reset before the checks, since a failing ASSERT_EQ leaves the test at once
    // and would skip any clean-up placed after it.
    data::sqlite::ForgetDamaged();
    data::FaultPlan::Clear();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    ASSERT_EQ(driver_.messages().size(), shown + 1);
    EXPECT_EQ(driver_.messages()[shown].request.title, c.title);
    const std::string& text = driver_.messages()[shown].request.text;
    if (c.rest == nullptr) {
      EXPECT_EQ(text, c.text);
    } else {
      EXPECT_EQ(text.substr(0, std::string_view(c.text).size()), c.text);
      EXPECT_NE(text.find(c.rest), std::string::npos) << text;
    }
    EXPECT_FALSE(Item("KIT-2"));
    EXPECT_TRUE(Components("KIT-2").empty());
  }
}

TEST_F(Duplication, AnExistingOrMissingTargetIsRefusedBeforeAnythingIsWritten) {
  Prepare("KIT");
  driver_.In("DuplicateItem")
      .Type("?TargetItemID", "")
      .Press("?Proceed")
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?TargetItemID")); })
      .Type("?TargetItemID", "NEW")
      .Type("?TargetItemDescription", "")
      .Press("?Proceed")
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?TargetItemDescription")); })
      .Type("?TargetItemDescription", "New kit")
      .Type("?TargetItemID", "KIT")
      .Press("?Proceed");
  driver_.Answer("&OK");
  driver_.In("DuplicateItem")
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?TargetItemID")); })
      .Close()
      .ExpectClose(2);
  const auto before = Count(plrdata::INMASTERSchema());
  DuplicateItem();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // Three presses are refused but one message appears: the blank fields only take the focus, the
  // existing id is also reported.
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Item KIT already exists."}));
  EXPECT_EQ(MessageTitles(), (std::vector<std::string>{"Invalid Item ID"}));
  EXPECT_EQ(Count(plrdata::INMASTERSchema()), before);
  // Closing the window by its close box leaves what was typed.
  EXPECT_EQ(MOD.TargetItemID.str(), "KIT");
}

TEST_F(Duplication, TheActivityDescriptionIsCutAtItsWidth) {
  Prepare("KIT");
  const std::string id = "KIT-WITH-A-VERY-LONG-ID-1";
  const std::string description = "A copy of the service kit with a rather long description, sixty";
  driver_.In("DuplicateItem")
      .Type("?TargetItemID", id)
      .Type("?TargetItemDescription", description)
      .Press("?Proceed")
      .ExpectClose(1);
  DuplicateItem();
  const auto activity = Activity();
  ASSERT_EQ(activity.size(), 1u);
  // The id has 25 characters and the description is cut from 63 to 60: 12 for "Added item (", 25,
  // 2 for ") " and 60 make 99. The cut at 100 keeps one blank of " by duplicating", which Clip
  // removes, so the source item drops out of the text.
  const std::string full = "Added item (" + id + ") " + core::Sub(description, 1, 60) +
                           " by duplicating item KIT                      ";
  EXPECT_EQ(activity[0].Description.str(), core::Clip(core::Sub(full, 1, 100)));
  EXPECT_TRUE(Item(id));
}

}  // namespace
}  // namespace plr::in::testing
