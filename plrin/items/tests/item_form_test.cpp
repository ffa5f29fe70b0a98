// The item form played through the scripted driver: what OK writes and refuses, what Cancel removes,
// rights, prices edited in place and the photograph.
#include <fstream>
#include <functional>
#include <memory>

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "platform/data/fault_plan.h"
#include "platform/data/transaction.h"
#include "plrin/domain/items/photo.h"
#include "plrin/frame/shell_open.h"
#include "plrin/items/items.h"
#include "plrin/items/tests/item_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/image_data.h"
#include "testing/another_user.h"

namespace plr::in::testing {
namespace {

using plrdata::Access;
using ui::Window;

// A small PNG picture of 40 x 20 pixels (the header is what the form reads).
std::string PngBytes() {
  // The explicit length 29 keeps the zero bytes; built from the literal alone, the string would
  // end at the first one. The bytes are 8 of signature, 4 of chunk length, 4 of chunk name, 4 of
  // width (0x28 = 40), 4 of height (0x14 = 20) and 5 that finish the header. The 64 zeros after it
  // are filler, not image data.
  return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x28\0\0\0\x14\x08\x02\0\0\0", 29) +
         std::string(64, '\0');
}

// Stands in for the system's opener: it notes each path and reports success, so no program starts
// during a test. SetShellOpener is given a bare pointer to it, so a test must set the opener back
// to null before this object goes out of scope.
class RecordingOpener : public ShellOpener {
 public:
  int Open(const std::filesystem::path& file) override {
    opened.push_back(file);
    return kShellOk;
  }
  std::vector<std::filesystem::path> opened;
};

// Each test queues its steps on driver_ first and then calls OpenForm or AddNew, which plays them
// while the form runs and returns once it has closed. Steps queued after the call come too late
// for that form. In these scripts ExpectClose(1) follows a successful OK and ExpectClose(2) a
// Cancel.
class ItemForm : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    // Later tests depend on these figures: 10 and 4 give the available quantity of 6, the price of
    // 1.25 at level 1 is the one that gets edited or duplicated, and vendor 7's row is the one
    // whose conversion factor must drop to 0.
    AddItem("BOLT-10", "Hex bolt 3/8", true, "10", "4");
    AddPrice("BOLT-10", 1, "1.25");
    AddVendorPrice("BOLT-10", 7, "3.5", "BOX", 1, 12);
  }
  // Puts an item into the INMASTER buffer and opens the form on it with a request.
  void OpenForm(const std::string& id, int request) {
    // The form works on the shared INM buffer, so the item has to be fetched into it before the
    // call. A failed ASSERT leaves only this helper: the form is not opened, but the calling test
    // runs on with its script unplayed.
    plrdata::INM.ItemID = id;
    ASSERT_EQ(Access.INMASTER.Fetch("KeyItemID"), data::Status::kOk);
    env_.SetRequest(request);
    UpdateINMaster();
  }
  void AddNew() {
    env_.SetRequest(ui::request::kInsert);
    // Without this, fields of an item fetched earlier in the test would still be in the shared
    // buffer when the insert starts.
    Access.INMASTER.Clear();
    UpdateINMaster();
  }
  std::filesystem::path WritePicture(const std::string& name) {
    const auto path = dir_ / name;
    // Binary mode keeps the carriage return and line feed bytes of the signature as they are. The
    // stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before a script uses the path.
    std::ofstream(path, std::ios::binary) << PngBytes();
    return path;
  }
  // Adds a price through the price list (on its tab) by editing in place.
  static void AddPriceRow(ui::ScriptDriver& d, const std::string& level, const std::string& price) {
    // This only queues steps, and the script must already be on the Pricing tab. Column 1 of the
    // list takes the level and column 3 the price; Enter completes the row.
    d.Press("?INSERTPRICELEVEL")
        .Type("?LISTPRICELEVEL:EIP:1", level)
        .Type("?LISTPRICELEVEL:EIP:3", price)
        .Key("EnterKey");
  }
};

// The new form's price row is stored under the same id as the existing item's price. Cancel
// therefore has to remove level 2, which this form added, and leave level 1, which belongs to the
// stored item.
TEST_F(ItemForm, InsertWithAnExistingIdIsRefusedAndWritesNothing) {
  // The existing item has a photograph that a refused insert must not touch.
  {
    // The manager uses this local record as its buffer: the fields set here are what Insert
    // writes.
    plrdata::IMAGESRecord row;
    data::FileManager images(plrdata::IMAGESSchema(), row);
    row.Type = "Item";
    row.StringID = "BOLT-10";
    row.FileName = "/pictures/bolt.png";
    ASSERT_EQ(images.Insert(), data::Status::kOk);
  }
  // A different file name from the stored one, so an overwritten photograph row would show in the
  // last check.
  const auto picture = WritePicture("new.png");
  driver_.In("UpdateINMaster")
      .Type("?INM:ItemID", "BOLT-10")
      .Type("?INM:Description", "Another bolt")
      .Type("?INM:Unit", "EA")
      .Press("?Tab:Pricing");
  // Level 2 is used because BOLT-10 already has a price for level 1, and a second one would be
  // refused in the list before OK is reached.
  AddPriceRow(driver_, "2", "9.99");
  driver_.Press("?Tab:Photograph")
      .Type("?PHOTOFILE", picture.string())
      .Press("?OK")
      .Answer("&OK")
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?INM:ItemID")); })
      .Press("?CANCEL")
      .ExpectClose(2);
  AddNew();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.text, "Item BOLT-10 already exists in the Item Price File.");
  EXPECT_EQ(Item("BOLT-10")->Description.str(), "Hex bolt 3/8");
  EXPECT_TRUE(ActivityRows().empty());
  EXPECT_TRUE(Notes("BOLT-10").empty());
  // Its own price stays; the price the cancelled form wrote is gone.
  ASSERT_EQ(Prices("BOLT-10").size(), 1u);
  EXPECT_EQ(Prices("BOLT-10")[0].Level, 1);
  // A fresh record with only the two key fields set, so the file name compared below can come only
  // from the stored row.
  plrdata::IMAGESRecord row;
  data::FileManager images(plrdata::IMAGESSchema(), row);
  row.Type = "Item";
  row.StringID = "BOLT-10";
  ASSERT_EQ(images.Fetch("KeyTypeStringID"), data::Status::kOk);
  EXPECT_EQ(row.FileName.str(), "/pictures/bolt.png");
}

// The rows are written under NEW-1 and the id is then changed to NEW-2 before the cancel. Both ids
// are checked afterwards, since rows left behind under the old id would be as wrong as rows left
// under the new one.
TEST_F(ItemForm, CancellingANewItemRemovesTheRowsItsListsWrote) {
  driver_.In("UpdateINMaster").Type("?INM:ItemID", "NEW-1").Press("?Tab:Pricing");
  AddPriceRow(driver_, "1", "4");
  AddPriceRow(driver_, "2", "3.75");
  driver_.Press("?Tab:General")
      .Type("?INM:ItemID", "NEW-2")  // the rows follow the new id
      .Press("?Tab:Pricing")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?LISTPRICELEVEL", 1), (std::vector<std::string>{"1", "2"}));
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  AddNew();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(Prices("NEW-1").empty());
  EXPECT_TRUE(Prices("NEW-2").empty());
  // Counting the whole table also catches a row stranded under some other id, such as a blank one.
  EXPECT_EQ(Rows(Access.INPRICE), 1);  // BOLT-10's own
  EXPECT_FALSE(Item("NEW-2"));
}

// Two ids with three requests make six calls. No steps are queued, because no window may open and
// no message may be shown; the cancelled response is the only sign the caller gets.
TEST_F(ItemForm, AChangeWithoutAStoredItemInTheBufferDoesNotOpen) {
  for (const char* id : {"", "NOT-STORED"}) {
    SCOPED_TRACE(id);
    for (const int request : {ui::request::kChange, ui::request::kDelete, ui::request::kView}) {
      // Resets the whole shared record, so that each call starts from a buffer with nothing but
      // the id in it.
      plrdata::INM = {};
      plrdata::INM.ItemID = id;
      env_.SetRequest(request);
      UpdateINMaster();
      EXPECT_EQ(env_.Response(), ui::response::kCancelled);
    }
  }
  EXPECT_TRUE(driver_.opened().empty());
  EXPECT_TRUE(driver_.messages().empty());
  // One of the requests was a delete, so the stored item is checked as well.
  EXPECT_TRUE(Item("BOLT-10"));
}

TEST_F(ItemForm, PriceLevelsOutsideOneTo255AndSecondPricesForALevelAreRefused) {
  driver_.In("UpdateINMaster").Press("?Tab:Pricing");
  // 0 and 256 lie just outside the range on either side. 300 would turn into 44, a valid level, if
  // it were cut to eight bits before being checked. After each refusal Esc drops the row being
  // edited, so the next insert starts afresh.
  for (const char* level : {"0", "256", "300"}) {
    driver_.Press("?INSERTPRICELEVEL")
        .Type("?LISTPRICELEVEL:EIP:1", level)
        .Type("?LISTPRICELEVEL:EIP:3", "2")
        .Key("EnterKey")
        .Answer("&OK")
        .Key("EscKey");
  }
  // Level 1 is within the range, so only the existing price of 1.25 can cause this refusal.
  driver_.Press("?INSERTPRICELEVEL")
      .Type("?LISTPRICELEVEL:EIP:1", "1")
      .Type("?LISTPRICELEVEL:EIP:3", "2")
      .Key("EnterKey")
      .Answer("&OK")
      .Key("EscKey");
  // The upper limit itself is accepted. The form is then cancelled, yet the row is expected to
  // remain: on a stored item, unlike a new one, Cancel does not take back what the price list
  // wrote.
  AddPriceRow(driver_, "255", "8");
  driver_.Press("?CANCEL").ExpectClose(2);
  OpenForm("BOLT-10", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const auto texts = MessageTexts();
  ASSERT_EQ(texts.size(), 4u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(texts[static_cast<std::size_t>(i)], "The price level must be a whole number from 1 to 255.");
  EXPECT_EQ(texts[3], "Item BOLT-10 already has a price for level 1.");
  const auto prices = Prices("BOLT-10");
  ASSERT_EQ(prices.size(), 2u);
  EXPECT_EQ(prices[1].Level, 255);
}

// The other user's write happens while the form is open, so the form still holds the old values at
// OK. The save must put only the new description on top of the stored row; writing the whole
// buffer would bring back the quantities 10 and 4 and lose the category.
TEST_F(ItemForm, ChangeWritesOnlyWhatTheFormChanged) {
  driver_.In("UpdateINMaster")
      .Do(
          [](Window& w) {
            EXPECT_EQ(w.title, "Changing an Item  (Hex bolt 3/8)");
            // The id cannot be edited on a stored item, whereas a new item's id can still change
            // while the form is open.
            EXPECT_FALSE(w.IsEnabled(w.Id("?INM:ItemID")));
            // 10 less 4, as set up for BOLT-10.
            EXPECT_EQ(w.Screen(w.Id("?LOC:QuantityAvailable")), "6.0000");
            EXPECT_EQ(w.Screen(w.Id("?ACCOUNTDESCRIPTION")), "Inventory");
            // Meanwhile posting changes the quantities and another user the category.
            plrdata::INMASTERRecord other;
            // A separate record and manager keep this write out of the INM buffer that the open
            // form is using.
            data::FileManager items(plrdata::INMASTERSchema(), other);
            other.ItemID = "BOLT-10";
            ASSERT_EQ(items.Fetch("KeyItemID"), data::Status::kOk);
            other.OnHand = 50;
            other.Committed = 9;
            other.OnOrder = 100;
            other.Category = "Fasteners";
            ASSERT_EQ(items.Update(), data::Status::kOk);
          },
          "another user writes the item")
      .Type("?INM:Description", "Hex bolt 3/8 zinc")
      .Press("?OK")
      .ExpectClose(1);
  OpenForm("BOLT-10", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const auto item = Item("BOLT-10");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Description.str(), "Hex bolt 3/8 zinc");
  EXPECT_EQ(item->OnHand, 50);
  EXPECT_EQ(item->Committed, 9);
  EXPECT_EQ(item->OnOrder, 100);
  EXPECT_EQ(item->Category.str(), "Fasteners");
  const auto log = ActivityRows();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Description.str(), "Changed item (BOLT-10) Hex bolt 3/8 zinc");
}

// Here both users change the same field, so the two edits cannot be merged as they are when the
// fields differ. OK is refused with a message, the field is refreshed with the stored text, "Mine"
// is dropped and the form stays open.
TEST_F(ItemForm, AFieldChangedByAnotherUserIsNotOverwrittenSilently) {
  driver_.In("UpdateINMaster")
      .Do(
          [](Window&) {
            plrdata::INMASTERRecord other;
            data::FileManager items(plrdata::INMASTERSchema(), other);
            other.ItemID = "BOLT-10";
            ASSERT_EQ(items.Fetch("KeyItemID"), data::Status::kOk);
            other.Description = "Changed elsewhere";
            ASSERT_EQ(items.Update(), data::Status::kOk);
          },
          "another user changes the description")
      .Type("?INM:Description", "Mine")
      .Press("?OK")
      .Answer("&OK")
      .Do([](Window& w) { EXPECT_EQ(w.Screen(w.Id("?INM:Description")), "Changed elsewhere"); })
      .Press("?CANCEL")
      .ExpectClose(2);
  OpenForm("BOLT-10", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Record Changed");
  EXPECT_EQ(Item("BOLT-10")->Description.str(), "Changed elsewhere");
  EXPECT_TRUE(ActivityRows().empty());
}

// Only a price is edited, and the item's own fields are left alone. OK still records the price
// change as a note and stamps the item's modify date, but adds no activity row, since that reports
// a change to the item itself.
TEST_F(ItemForm, PriceChangesLeaveAuditNotesAndAnUnchangedItemNoActivity) {
  driver_.In("UpdateINMaster")
      .Press("?Tab:Pricing")
      .SelectRow("?LISTPRICELEVEL", 1)
      .Press("?CHANGEPRICELEVEL")
      .Type("?LISTPRICELEVEL:EIP:3", "1.5")
      .Key("EnterKey")
      .Press("?OK")
      .ExpectClose(1);
  OpenForm("BOLT-10", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const auto notes = Notes("BOLT-10");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Heading.str(), "Changed Sales Price");
  // The typed 1.5 appears with two decimals in the note.
  EXPECT_EQ(notes[0].Note.str(), "Price level 1 was changed from $1.25 to $1.50");
  EXPECT_EQ(notes[0].Date, core::MakeDate(3, 14, 2025));
  // The item itself did not change: no activity row, but the change stamp is written.
  EXPECT_TRUE(ActivityRows().empty());
  EXPECT_EQ(Item("BOLT-10")->ModifyDate, core::MakeDate(3, 14, 2025));
}

TEST_F(ItemForm, ASaveThatFailsWritesNothing) {
  // A changed description and price make the save write the item, an audit note and an activity
  // row; each way the save can fail leaves all three as they were and keeps the form open.
  struct Case {
    const char* name;
    // Run from the script after the edits and just before OK, so the failure hits the save and not
    // the opening of the form or the price list's own write.
    std::function<void()> arrange;
  };
  testlib::AnotherUser other;
  // Declared outside the cases because the transaction has to outlive the step that starts it: the
  // files must still be held when OK is pressed.
  std::unique_ptr<data::Transaction> held;
  const Case cases[] = {
      {"the item's update fails",
       [] { data::FaultPlan::FailNextUpdate("INMASTER", data::Status::kDriverError, "disk I/O error"); }},
      {"the audit note's insert fails",
       [] { data::FaultPlan::FailNextInsert("NOTES", data::Status::kDriverError, "disk I/O error"); }},
      {"another user holds the files",
       [&] {
         // A save that meets held files waits this long before it fails; 100 ms keeps the case
         // quick. The longer wait is put back after each case.
         data::Company::SetBusyTimeout(std::chrono::milliseconds(100));
         other.Run([&] {
           // The transaction is started through the other user, and it is released through the
           // same user further down.
           held = std::make_unique<data::Transaction>(
               std::initializer_list<std::reference_wrapper<data::FileManager>>{Access.INMASTER});
           ASSERT_TRUE(held->Started());
         });
       }},
  };
  plrdata::GLO.LOGUSERACTIVITY = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The driver keeps its messages from one case to the next, so the check below counts from
    // here: exactly one more per case.
    const std::size_t asked = driver_.messages().size();
    driver_.In("UpdateINMaster")
        .Type("?INM:Description", "Hex bolt 3/8 zinc")
        .Press("?Tab:Pricing")
        .SelectRow("?LISTPRICELEVEL", 1)
        .Press("?CHANGEPRICELEVEL")
        .Type("?LISTPRICELEVEL:EIP:3", "1.5")
        .Key("EnterKey")
        .Do([&](Window&) { c.arrange(); }, c.name)
        .Press("?OK")
        .Answer("&OK")
        .Do([](Window& w) { EXPECT_FALSE(w.closed); }, "the form stays open")
        .Press("?CANCEL")
        .ExpectClose(2);
    OpenForm("BOLT-10", ui::request::kChange);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    // Releases the files before the price is put back below, which would otherwise be blocked. In
    // the two cases that hold nothing this has no effect.
    other.Run([&] { held.reset(); });
    data::Company::SetBusyTimeout(std::chrono::milliseconds(5000));
    // Shows that the planned fault was used up. A fault still waiting would mean the save never
    // reached that write, and it would strike some later one instead.
    EXPECT_EQ(data::FaultPlan::Pending(), 0);
    EXPECT_EQ(driver_.messages().size(), asked + 1);
    EXPECT_EQ(Item("BOLT-10")->Description.str(), "Hex bolt 3/8");
    // The modify date is written by a successful save even when only a price changed, so an empty
    // one shows that the item's row was not touched.
    EXPECT_TRUE(Item("BOLT-10")->ModifyDate.IsNone());
    EXPECT_TRUE(Notes("BOLT-10").empty());
    EXPECT_TRUE(ActivityRows().empty());
    // The price edited in place was written by its list; the next case starts from the old one.
    plrdata::INPRICERecord price;
    data::FileManager prices(plrdata::INPRICESchema(), price);
    price.ItemID = "BOLT-10";
    price.Level = 1;
    ASSERT_EQ(prices.Fetch("KeyItemLevel"), data::Status::kOk);
    price.Price = core::Decimal::FromString("1.25");
    ASSERT_EQ(prices.Update(), data::Status::kOk);
  }
}

TEST_F(ItemForm, PickMethodFollowsTheCostingMethodOnEverySave) {
  // Starts from the beginning of the file and reads its first record into plrdata::SYS, which is
  // the buffer that Update writes back.
  Access.SYSTEMS.SetFileOrder();
  ASSERT_EQ(Access.SYSTEMS.Next(), data::Status::kOk);
  plrdata::SYS.CostingMethod = "A";
  ASSERT_EQ(Access.SYSTEMS.Update(), data::Status::kOk);
  // Nothing is edited before OK, so the new pick method can come only from the save itself, which
  // works it out from the costing method "A".
  driver_.In("UpdateINMaster").Press("?OK").ExpectClose(1);
  OpenForm("BOLT-10", ui::request::kChange);
  EXPECT_EQ(Item("BOLT-10")->DefaultPickMethod.str(), "LIFO");

  // A serialized item: "Serialized", and its vendor prices lose their conversion factors.
  driver_.In("UpdateINMaster").Press("?INM:Serialized").Press("?OK").ExpectClose(1);
  OpenForm("BOLT-10", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Item("BOLT-10")->DefaultPickMethod.str(), "Serialized");
  // The costing method is still "A" here, so being serialized takes precedence over it. The vendor
  // row is read back from the file by item and vendor, the pair that identifies it.
  plrdata::INVENDORRecord vendor;
  data::FileManager vendors(plrdata::INVENDORSchema(), vendor);
  vendor.ItemID = "BOLT-10";
  vendor.VendorID = 7;
  ASSERT_EQ(vendors.Fetch("KeyItemVendor"), data::Status::kOk);
  EXPECT_EQ(vendor.ConversionFactor, 0);
}

// Each OK stops at the first thing wrong, and the script mends one field at a time: id,
// description, unit, account, cost code. Five presses are refused but only four messages appear,
// because a blank account just gets the focus back; for that reason no answer is queued after it.
TEST_F(ItemForm, RequiredFieldsAndCostCodeAreCheckedBeforeAnythingIsWritten) {
  driver_.In("UpdateINMaster")
      .Press("?OK")
      .Answer("&OK")
      .Type("?INM:ItemID", "WIRE-12")
      .Press("?OK")
      .Answer("&OK")
      .Type("?INM:Description", "THHN 12 black")
      .Press("?OK")
      .Answer("&OK")
      .Type("?INM:Unit", "FT")
      .Type("?INM:GLAccount", "")
      .Press("?OK")
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?INM:GLAccount")); })
      .Type("?INM:GLAccount", "1400")
      .Type("?INM:CostCode", "16120X")
      .Press("?OK")
      .Answer("&OK")
      .Type("?INM:CostCode", "16120M")
      .Press("?OK")
      .ExpectClose(1);
  AddNew();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The cost codes 16120X and 16120M differ only in the last letter, so the number passes in both
  // and the letter decides.
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{
                "Item ID is Required", "Description is Required", "Unit Name is Required",
                "If used, the cost code field must contain a valid cost code number and cost type."}));
  ASSERT_TRUE(Item("WIRE-12"));
  EXPECT_EQ(Item("WIRE-12")->CostCode.str(), "16120M");
  // The item is logged once, for the save that succeeded; the refused presses add nothing.
  EXPECT_EQ(ActivityRows().size(), 1u);
}

TEST_F(ItemForm, RightsAreTheFormsOwnCheck) {
  // A read-only user, and a user whose record cannot be read, cannot open the form to change.
  driver_.Answer("&OK").Answer("&OK");
  plrdata::INREADONLY = 1;
  OpenForm("BOLT-10", ui::request::kChange);
  // The flag is cleared before the next call, so that the second refusal can come only from the
  // unknown user id.
  plrdata::INREADONLY = 0;
  plrdata::USERID = "ZZZ";
  OpenForm("BOLT-10", ui::request::kDelete);
  // The known user is put back before the rest of the test, which expects the form to open for
  // viewing.
  plrdata::USERID = "ADM";
  EXPECT_EQ(env_.Response(), 2);
  EXPECT_TRUE(driver_.opened().empty());
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"User ADM has read only privileges|in the Inventory module.",
                                      "User ZZZ has read only privileges|in the Inventory module."}));
  EXPECT_TRUE(Item("BOLT-10"));

  // Viewing is allowed; the tab rights hide tabs.
  SetUser(1, "10111101");
  driver_.In("UpdateINMaster")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Viewing an Item");
        EXPECT_FALSE(w.IsVisible(w.Id("?OK")));
        EXPECT_TRUE(w.Ctl("?Tab:Pricing").hidden);
        EXPECT_TRUE(w.Ctl("?Tab:Photograph").hidden);
        EXPECT_FALSE(w.Ctl("?Tab:Conversions").hidden);
      })
      .Press("?Tab:Conversions")
      .Press("?INSERTCONVERSION")
      .Press("?CANCEL")
      .ExpectClose(2);
  OpenForm("BOLT-10", ui::request::kView);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(ItemForm, IdsSharingTwentyCharactersKeepTheirOwnNotesAndPhotograph) {
  // The letters A to T are exactly 20 characters, so the ids differ only in the part after them. A
  // lookup that cut the id to 20 characters would give the second item the first one's note and
  // photograph.
  const std::string first = "ABCDEFGHIJKLMNOPQRST-0001";
  const std::string second = "ABCDEFGHIJKLMNOPQRST-0002";
  AddItem(first, "First");
  AddItem(second, "Second");
  AddNote(first, "Note", "Belongs to the first item");
  const auto picture = WritePicture("first.png");
  driver_.In("UpdateINMaster")
      .Press("?Tab:Notes")
      .Do([](Window& w) { EXPECT_EQ(Column(w, "?LISTNOTES", 3), (std::vector<std::string>{"Note"})); })
      .Press("?Tab:Photograph")
      .Type("?PHOTOFILE", picture.string())
      .Press("?OK")
      .ExpectClose(1);
  OpenForm(first, ui::request::kChange);
  // The first item now has both a note and a saved photograph, so anything seen here would have
  // leaked across from it.
  driver_.In("UpdateINMaster")
      .Press("?Tab:Notes")
      .Do([](Window& w) { EXPECT_TRUE(Column(w, "?LISTNOTES", 3).empty()); })
      .Press("?Tab:Photograph")
      .Do([](Window& w) {
        EXPECT_EQ(w.Screen(w.Id("?PHOTOFILE")), "");
        EXPECT_FALSE(w.IsVisible(w.Id("?IMAGE1")));
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  OpenForm(second, ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  plrdata::IMAGESRecord row;
  data::FileManager images(plrdata::IMAGESSchema(), row);
  row.Type = "Item";
  row.StringID = first;
  ASSERT_EQ(images.Fetch("KeyTypeStringID"), data::Status::kOk);
  // The id must have been stored at its full 25 characters; a shortened one would no longer tell
  // the two items apart.
  EXPECT_EQ(row.StringID.str(), first);
  EXPECT_EQ(row.Description.str(), "Item Photograph");
  std::string stored;
  // The picture's own bytes are stored under the image row's record id and must come back
  // unchanged, so the photograph does not depend on the original file alone.
  ASSERT_TRUE(siblings::ReadStoredImage(row.RecordID, stored));
  EXPECT_EQ(stored, PngBytes());
}

TEST_F(ItemForm, PhotographIsShownFromAPrivateCopyAndOnlyPicturesAreOpened) {
  const auto picture = WritePicture("bolt.png");
  const auto script = dir_ / "bolt.sh";
  std::ofstream(script) << "#!/bin/sh\necho hello\n";
  RecordingOpener opener;
  // The form reaches the opener through this global setting, which keeps pointing at the local
  // object until it is set back to null after the form has closed.
  SetShellOpener(&opener);
  std::filesystem::path shown;
  driver_.In("UpdateINMaster")
      .Press("?Tab:Photograph")
      .Type("?PHOTOFILE", picture.string())
      .Do([&](Window& w) {
        EXPECT_TRUE(w.IsVisible(w.Id("?IMAGE1")));
        // Noted while the form is open: the copy's path is needed later to check both what was
        // opened and that the copy was deleted.
        shown = w.Ctl("?IMAGE1").icon;
        EXPECT_NE(shown, picture);
        EXPECT_TRUE(std::filesystem::exists(shown));
        EXPECT_TRUE(plrdata::PDFFILENAME.IsBlank());
      })
      .Press("?IMAGEREGION")
      .Type("?PHOTOFILE", script.string())
      .Press("?IMAGEREGION")
      .Press("?OK")
      .Answer("&OK")
      .Press("?CANCEL")
      .ExpectClose(2);
  OpenForm("BOLT-10", ui::request::kChange);
  SetShellOpener(nullptr);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The picture area is pressed twice, once with the picture and once with the shell script in the
  // field. One entry shows that the second press opened nothing, and its path is that of the copy,
  // not of the user's file.
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0], shown);
  EXPECT_FALSE(std::filesystem::exists(shown)) << "the private copy outlived the form";
  // A file that is not a picture is refused at OK.
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Invalid Photograph");
  // The file dialog offers image types only.
}

// A picture whose header claims a huge size is no picture: the form shows the library's picture and
// sizes nothing from the header.
TEST_F(ItemForm, APictureClaimingAHugeSizeIsNotShown) {
  const auto picture = dir_ / "huge.png";
  // The same 29-byte header layout as PngBytes, but width and height are both 0x7fffffff, or
  // 2147483647. A size calculated from these would overflow or ask for an enormous control.
  std::ofstream(picture, std::ios::binary)
      << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x7f\xff\xff\xff\x7f\xff\xff\xff\x08\x02\0\0\0", 29)
      << std::string(64, '\0');
  driver_.In("UpdateINMaster")
      .Press("?Tab:Photograph")
      .Type("?PHOTOFILE", picture.string())
      .Do([&](Window& w) {
        // The path in the field is a real file, so it is the header check that makes the form fall
        // back to the substitute picture. The width limit shows that the control did not grow to
        // the claimed size.
        EXPECT_EQ(w.Ctl("?IMAGE1").icon, kNoPhoto);
        EXPECT_LE(w.Ctl("?IMAGE1").at.width, 410);
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  OpenForm("BOLT-10", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(ItemForm, TheFileDialogOffersImageTypes) {
  const auto picture = WritePicture("chosen.png");
  driver_.In("UpdateINMaster")
      .Press("?Tab:Photograph")
      .Press("?LOOKUPFILE")
      .AnswerFile(picture.string())
      .Do([&](Window& w) {
        // A file chosen in the dialog ends up in the same field as a typed path and is shown at
        // once.
        EXPECT_EQ(w.Screen(w.Id("?PHOTOFILE")), picture.string());
        EXPECT_TRUE(w.IsVisible(w.Id("?IMAGE1")));
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  OpenForm("BOLT-10", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.fileDialogs().size(), 1u);
  const auto& dialog = driver_.fileDialogs()[0];
  EXPECT_EQ(dialog.title, "Select an Item Image");
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0].patterns, "*.bmp;*.gif;*.jpg;*.jpeg;*.png");
}

// The popup is answered by position counting from 1, while the items checked below are indexed
// from 0: choice 3 is items[2], ALL CAPS. Text typed after a choice is converted, so "hex bolt
// zinc" becomes "HEX BOLT ZINC" with choice 3 and "hex bolt" becomes "Hex Bolt" with choice 2.
TEST_F(ItemForm, TextCaseChosenOnAFieldIsKeptForTheNextForm) {
  driver_.In("UpdateINMaster")
      .KeyOn("?INM:Description", "CtrlMouseLeft")
      .ChoosePopup(3)
      .Type("?INM:Description", "hex bolt zinc")
      .Do([](Window& w) { EXPECT_EQ(w.Screen(w.Id("?INM:Description")), "HEX BOLT ZINC"); })
      .Press("?OK")
      .ExpectClose(1);
  OpenForm("BOLT-10", ui::request::kChange);
  // Checked before anything is chosen in this form, so the setting must have been carried over
  // from the first one.
  driver_.In("UpdateINMaster")
      .Do([](Window& w) { EXPECT_TRUE(w.Ctl("?INM:Description").upper); })
      .KeyOn("?INM:Description", "CtrlMouseLeft")
      .ChoosePopup(2)
      .Type("?INM:Description", "hex bolt")
      .Do([](Window& w) { EXPECT_EQ(w.Screen(w.Id("?INM:Description")), "Hex Bolt"); })
      .Press("?CANCEL")
      .ExpectClose(2);
  OpenForm("BOLT-10", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The second form was cancelled, so the text saved by the first one stands.
  EXPECT_EQ(Item("BOLT-10")->Description.str(), "HEX BOLT ZINC");
  ASSERT_EQ(driver_.popups().size(), 2u);
  // The bullet marks the setting in force when the popup opens: small text at first, then ALL CAPS
  // as chosen in the form before.
  EXPECT_EQ(driver_.popups()[0].menu.items[0].text, "\u2022 small text");
  EXPECT_EQ(driver_.popups()[1].menu.items[2].text, "\u2022 ALL CAPS");
  // The case setting is kept in the ini file under the field's name, apart from the item. The
  // second form's choice is therefore stored although that form was cancelled.
  EXPECT_EQ(core::IniFile(dir_ / "PLSetup.ini").Get("Text Case", "INM:Description"), "CAP");
}

}  // namespace
}  // namespace plr::in::testing
