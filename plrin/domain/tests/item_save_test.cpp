// Saving an item without a window (domain::SaveItem): a new item with the rows its lists wrote, a
// change merged with another user's, the refusals, and a failed write in any file writing nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/value.h"
#include "platform/data/fault_plan.h"
#include "platform/data/file_manager.h"
#include "plrin/domain/items/item_save.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/image_data.h"
#include "testing/another_user.h"
#include "testing/company_fixture.h"

namespace plr::in::domain {
namespace {

using data::Status;

// Every row of a file in file order, every field, as text.
std::string Rows(const data::FileSchema& schema) {
  // The schema makes the record because its type is not known here. The file reads into this
  // buffer, so the record is declared first and outlives the file.
  auto record = schema.makeRecord();
  data::FileManager file(schema, record.get());
  // A fixed order makes two snapshots of unchanged data equal as text, which the comparisons of
  // Everything() depend on.
  file.SetFileOrder();
  std::string out;
  while (file.TryNext() == Status::kOk) {
    // The separator keeps neighbouring values apart: without it the fields 1 and 23 would read the
    // same as 12 and 3.
    for (const auto& f : schema.fields) out += core::ValueToString(f.get(record.get())) + "|";
    out += "\n";
  }
  return out;
}

// Inserts a row through a private buffer and answers its record id.
template <class Record>
std::uint32_t Insert(const data::FileSchema& schema, Record row) {
  // The row is a copy, so the caller's record never receives the new id and can be reused for
  // another insert; a caller that needs the id must take the returned value.
  data::FileManager file(schema, row);
  // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_EQ(file.TryInsert(), Status::kOk);
  return row.RecordID;
}

// Fixture for whole saves. SetUp stores BOLT-10 with one price, one prompts row, and the list rows
// of an item not yet saved; NewItem() and Change() turn these into inputs, and Everything() gives
// the text that shows whether a save left any trace.
class SaveItemTest : public testlib::CompanyTest {
 protected:
  void SetUp() override {
    CompanyTest::SetUp();
    if (HasFatalFailure()) return;
    plrdata::GLO.LOGUSERACTIVITY = 2;
    stored_.ItemID = "BOLT-10";
    stored_.Description = "Hex bolt";
    stored_.Unit = "EA";
    stored_.GLAccount = "1400";
    stored_.OnHand = core::Decimal(10);
    // The id is kept in stored_ because Change() hands this record over as the version read, and
    // the restoring step of the outcomes test finds the row by it.
    stored_.RecordID = Insert(plrdata::INMASTERSchema(), stored_);
    plrdata::INPRICERecord price;
    price.ItemID = "BOLT-10";
    price.Level = 1;
    price.Price = core::Decimal::FromString("1.25");
    Insert(plrdata::INPRICESchema(), price);
    prompts_.File = "INMaster";
    prompts_.U1 = "Colour";
    // With this id the save can change the existing prompts row; the new item test expects one
    // INMaster row afterwards, not two.
    prompts_.RecordID = Insert(plrdata::USERDEFSchema(), prompts_);

    // Rows the lists of a new item wrote under the id first typed (NEW-0).
    price.ItemID = "NEW-0";
    price.Price = core::Decimal::FromString("4");
    // The save receives the list rows by record id, since they carry NEW-0 while the item itself
    // is saved as NEW-1.
    created_.prices.push_back(Insert(plrdata::INPRICESchema(), price));
    plrdata::INVENDORRecord vendor;
    vendor.ItemID = "NEW-0";
    vendor.VendorID = 7;
    // Any value but 0 would do: the serialized new item must end with 0 here, so the clearing can
    // be seen.
    vendor.ConversionFactor = 12;
    created_.vendors.push_back(Insert(plrdata::INVENDORSchema(), vendor));
    plrdata::INCNVRTRecord unit;
    unit.ItemID = "NEW-0";
    unit.PurchaseUnit = "BOX";
    unit.ConversionFactor = 100;
    created_.conversions.push_back(Insert(plrdata::INCNVRTSchema(), unit));
    plrdata::INASMBLYRecord component;
    component.ItemID = "NEW-0";
    component.MemberItemID = "BOLT-10";
    component.Quantity = 2;
    created_.components.push_back(Insert(plrdata::INASMBLYSchema(), component));
    plrdata::NOTESRecord note;
    note.Filename = "INMaster";
    note.EntityID = "NEW-0";
    note.Heading = "Packing";
    created_.notes.push_back(Insert(plrdata::NOTESSchema(), note));

    picture_ = folder() / "screw.png";
    // Binary mode keeps the bytes as written. The temporary stream closes at the end of this
    // statement, so the picture is complete on disk before a save reads it.
    std::ofstream(picture_, std::ios::binary) << "\x89PNG picture bytes";
  }

  // A serialized new item NEW-1 with the rows above, new prompts and a photograph.
  ItemSaveInput NewItem() const {
    ItemSaveInput input;
    input.adding = true;
    input.item.ItemID = "NEW-1";
    input.item.Description = "Lag screw";
    input.item.Unit = "EA";
    input.item.GLAccount = "1400";
    // Being serialized makes the save write the vendor row a second time to clear its factor,
    // which the failed write cases count on.
    input.item.Serialized = 1;
    input.created = created_;
    input.prompts = prompts_;
    // Only the prompt text changes; the copied record keeps its id and so still points to the
    // stored row.
    input.prompts->U1 = "Finish";
    input.photo = picture_.string();
    return input;
  }

  // BOLT-10 as read, changed by `edit`.
  ItemSaveInput Change(const std::function<void(plrdata::INMASTERRecord&)>& edit) const {
    ItemSaveInput input;
    // The version read and the edited one start out equal, so the fields that `edit` touches are
    // the only ones the save can see as this user's changes.
    input.asRead = stored_;
    input.item = stored_;
    edit(input.item);
    // The price snapshots are read from the files at the moment of this call, so the input must be
    // built before the save it is meant for.
    input.salesBefore = StoredSalesPrices("BOLT-10");
    input.vendorsBefore = StoredVendorPrices("BOLT-10");
    return input;
  }

  // Every row of every file a save writes.
  static std::string Everything() {
    std::string out;
    // Rollback checks see only the files listed here: when a save starts to write another file,
    // add its schema or a leftover row there will go unnoticed.
    for (const data::FileSchema* schema :
         {&plrdata::INMASTERSchema(), &plrdata::INPRICESchema(), &plrdata::INVENDORSchema(),
          &plrdata::INCNVRTSchema(), &plrdata::INASMBLYSchema(), &plrdata::NOTESSchema(),
          &plrdata::USERDEFSchema(), &plrdata::IMAGESSchema(), &siblings::IMAGEDATASchema(),
          &plrdata::USERLOGSchema()}) {
      out += schema->prefix + ":\n" + Rows(*schema);
    }
    return out;
  }

  static std::optional<plrdata::INMASTERRecord> Item(const char* id) {
    plrdata::INMASTERRecord row;
    data::FileManager file(plrdata::INMASTERSchema(), row);
    row.ItemID = id;
    if (file.TryFetch("KeyItemID") != Status::kOk) return std::nullopt;
    return row;
  }

  // The field `field` of every row of a file whose `owner` field holds `id`.
  static std::vector<std::string> OwnedBy(const data::FileSchema& schema, const char* owner, const char* id,
                                          const char* field) {
    // Walks the whole file and compares as text, so it needs no key and works with any schema and
    // field type. Numbers come back as text too, such as "0" for a cleared factor.
    auto record = schema.makeRecord();
    data::FileManager file(schema, record.get());
    file.SetFileOrder();
    std::vector<std::string> out;
    while (file.TryNext() == Status::kOk) {
      if (core::ValueToString(file.Get(owner)) == id) out.push_back(core::ValueToString(file.Get(field)));
    }
    return out;
  }

  static std::vector<std::string> Activity() {
    // Finds only the rows logged under the user ADM, so the saves must run as that user.
    return OwnedBy(plrdata::USERLOGSchema(), "UserID", "ADM", "Description");
  }

  // Another user changes the stored item.
  static void ChangedElsewhere(testlib::AnotherUser& other,
                               const std::function<void(plrdata::INMASTERRecord&)>& edit) {
    // The edit starts from the row as stored at that moment, in a buffer of its own, so the input
    // already built for this user does not change with it. The assertions inside end only the
    // lambda, not the test.
    other.Run([&] {
      plrdata::INMASTERRecord row;
      data::FileManager file(plrdata::INMASTERSchema(), row);
      row.ItemID = "BOLT-10";
      ASSERT_EQ(file.TryFetch("KeyItemID"), Status::kOk);
      edit(row);
      ASSERT_EQ(file.TryUpdate(), Status::kOk);
    });
  }

  plrdata::INMASTERRecord stored_;
  plrdata::USERDEFRecord prompts_;
  CreatedRows created_;
  std::filesystem::path picture_;
};

TEST_F(SaveItemTest, ANewItemTakesItsRowsPromptsPhotographNotesAndActivityRow) {
  const ItemSaveResult r = SaveItem(NewItem());
  ASSERT_EQ(r.outcome, ItemSaveOutcome::kSaved) << r.text << " " << r.suffix;
  const auto item = Item("NEW-1");
  ASSERT_TRUE(item);
  EXPECT_EQ(r.item.RecordID, item->RecordID);
  EXPECT_EQ(item->ModifyDate, core::MakeDate(3, 14, 2025));
  // The rows follow the item's id; a serialized item's vendor price loses its factor.
  EXPECT_EQ(OwnedBy(plrdata::INPRICESchema(), "ItemID", "NEW-1", "Price").size(), 1u);
  // The factor was 12 when the list wrote the row.
  EXPECT_EQ(OwnedBy(plrdata::INVENDORSchema(), "ItemID", "NEW-1", "ConversionFactor"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(OwnedBy(plrdata::INCNVRTSchema(), "ItemID", "NEW-1", "PurchaseUnit"),
            std::vector<std::string>{"BOX"});
  EXPECT_EQ(OwnedBy(plrdata::INASMBLYSchema(), "ItemID", "NEW-1", "MemberItemID"),
            std::vector<std::string>{"BOLT-10"});
  // A multiset ignores the order of the notes but still counts them, so a repeated audit note
  // would fail. Packing was moved from NEW-0; the other two are new because NewItem() passes no
  // earlier prices, which makes the moved price and vendor price count as added.
  const auto headings = OwnedBy(plrdata::NOTESSchema(), "EntityID", "NEW-1", "Heading");
  EXPECT_EQ(std::multiset<std::string>(headings.begin(), headings.end()),
            (std::multiset<std::string>{"Packing", "New Sales Price", "New Vendor Price"}));
  // The note was moved, not copied.
  EXPECT_TRUE(OwnedBy(plrdata::NOTESSchema(), "EntityID", "NEW-0", "Heading").empty());
  EXPECT_EQ(OwnedBy(plrdata::USERDEFSchema(), "File", "INMaster", "U1"), std::vector<std::string>{"Finish"});
  // The picture is stored under the record id of its IMAGES row, so that id is what the read below
  // needs.
  const auto photo = OwnedBy(plrdata::IMAGESSchema(), "StringID", "NEW-1", "RecordID");
  ASSERT_EQ(photo.size(), 1u);
  std::string bytes;
  ASSERT_TRUE(siblings::ReadStoredImage(static_cast<std::uint32_t>(std::stoul(photo[0])), bytes));
  EXPECT_EQ(bytes, "\x89PNG picture bytes");
  EXPECT_EQ(Activity(), std::vector<std::string>{"Added item (NEW-1) Lag screw"});
}

TEST_F(SaveItemTest, OutcomesOfAChangeAndOfRefusals) {
  struct Case {
    const char* name;
    std::function<void()> elsewhere;  // what another user does after the form read the item
    // A function and not a ready input, so that the price snapshots are read when the case runs.
    std::function<ItemSaveInput()> input;
    ItemSaveOutcome outcome;
    const char* description;  // kSaved: the description stored
    const char* unit;         // kSaved: the unit stored
  };
  // Declared before the cases because their lambdas hold it by reference.
  testlib::AnotherUser other;
  auto describe = [](const char* text) {
    return [text](plrdata::INMASTERRecord& i) { i.Description = text; };
  };
  const Case cases[] = {
      {"another user changed another field: both changes are kept",
       [&] { ChangedElsewhere(other, describe("Hex bolt zinc")); },
       [&] { return Change([](plrdata::INMASTERRecord& i) { i.Unit = "BOX"; }); }, ItemSaveOutcome::kSaved,
       "Hex bolt zinc", "BOX"},
      {"another user changed the same field", [&] { ChangedElsewhere(other, describe("Hex bolt zinc")); },
       [&] { return Change(describe("Hex bolt 3/8")); }, ItemSaveOutcome::kChanged, "", ""},
      {"another user deleted the item",
       [&] {
         other.Run([] {
           plrdata::INMASTERRecord row;
           data::FileManager file(plrdata::INMASTERSchema(), row);
           row.ItemID = "BOLT-10";
           ASSERT_EQ(file.TryFetch("KeyItemID"), Status::kOk);
           ASSERT_EQ(file.TryDelete(), Status::kOk);
         });
       },
       [&] { return Change(describe("Hex bolt 3/8")); }, ItemSaveOutcome::kGone, "", ""},
      {"a new item with a stored id", [] {},
       [&] {
         ItemSaveInput input = NewItem();
         input.item.ItemID = "BOLT-10";
         return input;
       },
       ItemSaveOutcome::kDuplicate, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built before the other user acts, like a form that has already read the item and its prices.
    const ItemSaveInput input = c.input();
    c.elsewhere();
    // Taken after the other user's change, so a refusal is measured against that user's work and
    // only writes of the save itself can make a difference.
    const std::string before = Everything();
    const ItemSaveResult r = SaveItem(input);
    EXPECT_EQ(r.outcome, c.outcome) << r.text << " " << r.suffix;
    if (c.outcome == ItemSaveOutcome::kSaved) {
      const auto item = Item("BOLT-10");
      ASSERT_TRUE(item);
      EXPECT_EQ(item->Description.str(), c.description);
      EXPECT_EQ(item->Unit.str(), c.unit);
      // The result carries the merged row: in the first case the zinc description comes back
      // although the input still held "Hex bolt".
      EXPECT_EQ(r.item.Description.str(), c.description);
      // The quantity the form showed is never written back.
      EXPECT_EQ(item->OnHand, stored_.OnHand);
      // This expects a single activity row in all, and the restoring step below does not empty the
      // log. It holds because only one case saves; a second saved case would find two rows.
      EXPECT_EQ(Activity(), std::vector<std::string>{std::string("Changed item (BOLT-10) ") + c.description});
    } else {
      EXPECT_EQ(Everything(), before);
    }
    if (c.outcome == ItemSaveOutcome::kDuplicate) {
      EXPECT_EQ(r.text, "Item BOLT-10 already exists in the Item Price File.");
    }
    // The next case starts from BOLT-10 as stored in SetUp.
    other.Run([&] {
      plrdata::INMASTERRecord row;
      data::FileManager file(plrdata::INMASTERSchema(), row);
      // Looks the row up by record id and not by item id, so it finds the same row whatever a case
      // did to its fields. The deletion case finds none and takes the insert branch.
      row.RecordID = stored_.RecordID;
      if (file.TryFetch("KeyRecordID") == Status::kOk) {
        // The row is fetched first and then overwritten as a whole, which also undoes fields that
        // the other user changed.
        row = stored_;
        ASSERT_EQ(file.TryUpdate(), Status::kOk);
      } else {
        row = stored_;
        ASSERT_EQ(file.TryInsert(), Status::kOk);
      }
    });
  }
}

TEST_F(SaveItemTest, AFailedWriteInAnyFileWritesNothing) {
  using data::WriteKind;
  struct Case {
    const char* name;
    WriteKind kind;
    const char* file;
    int after;           // writes of the file let through first
    const char* suffix;  // the file error notice's action and file; nullptr: the picture was refused
    // The default lets the cases for a new item leave this out; only the last one, a change, has
    // to say false.
    bool adding = true;  // else a change of BOLT-10's description
  };
  // A new item updates INVENDOR twice, first to move the row to NEW-1 and then to clear its
  // factor. Letting 0 writes through therefore stops the move, and letting 1 through stops the
  // clearing. An empty suffix is still a file error, unlike nullptr.
  const Case cases[] = {
      {"moving a price", WriteKind::kUpdate, "INPRICE", 0, "Saving INPrice"},
      {"moving a vendor price", WriteKind::kUpdate, "INVENDOR", 0, "Saving INPrice"},
      {"moving a purchase unit", WriteKind::kUpdate, "INCNVRT", 0, "Saving INPrice"},
      {"moving a component", WriteKind::kUpdate, "INASMBLY", 0, "Saving INPrice"},
      {"moving a note", WriteKind::kUpdate, "NOTES", 0, "Saving INPrice"},
      {"clearing a vendor factor", WriteKind::kUpdate, "INVENDOR", 1, "Saving INVendor"},
      {"writing the prompts", WriteKind::kUpdate, "USERDEF", 0, "Saving UserDef"},
      {"adding the photograph's row", WriteKind::kInsert, "IMAGES", 0, "Inserting Images"},
      {"storing the picture", WriteKind::kInsert, "IMAGEDATA", 0, nullptr},
      {"adding an audit note", WriteKind::kInsert, "NOTES", 0, "Inserting Notes"},
      {"adding the item", WriteKind::kInsert, "INMASTER", 0, ""},
      {"changing the item", WriteKind::kUpdate, "INMASTER", 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ItemSaveInput input =
        c.adding ? NewItem() : Change([](plrdata::INMASTERRecord& i) { i.Description = "Hex bolt zinc"; });
    const bool refused = c.suffix == nullptr;
    // Messages add up over the cases, so the count before the save is compared, not an absolute
    // number.
    const std::size_t asked = driver_.messages().size();
    // No restoring step is needed in this loop: a failed save must leave everything as it was, so
    // the NEW-0 rows and their ids still serve the next case.
    const std::string before = Everything();
    data::PlannedFault fault;
    fault.kind = c.kind;
    fault.file = c.file;
    fault.driverMessage = "disk I/O error";
    fault.after = c.after;
    // Planned last, after the input and the snapshot, so that the writes it meets are those of
    // SaveItem.
    data::FaultPlan::Add(fault);
    const ItemSaveResult r = SaveItem(input);
    // Shows that the fault was really met. If the save never made that write, the case would prove
    // nothing and the fault would wait for a later one.
    EXPECT_EQ(data::FaultPlan::Pending(), 0);
    EXPECT_EQ(r.outcome, refused ? ItemSaveOutcome::kPictureRefused : ItemSaveOutcome::kFileError);
    // The null suffix is replaced by "" first, because comparing a string with a null pointer is
    // not allowed.
    EXPECT_EQ(r.suffix, refused ? "" : c.suffix);
    // Every outcome says why; the domain shows nothing itself.
    EXPECT_FALSE(r.text.empty());
    EXPECT_EQ(driver_.messages().size(), asked);
    // Writes that succeeded before the fault must be undone too, such as the vendor row already
    // moved to NEW-1 when clearing its factor fails.
    EXPECT_EQ(Everything(), before);
  }
  // The activity row alone never holds up a save: without it the item is saved all the same.
  data::FaultPlan::FailNextInsert("USERLOG", Status::kDriverError, "disk I/O error");
  EXPECT_EQ(SaveItem(NewItem()).outcome, ItemSaveOutcome::kSaved);
  EXPECT_TRUE(Item("NEW-1"));
  // An empty log shows that the fault did hit the activity row, and that none of the failed saves
  // above left one.
  EXPECT_TRUE(Activity().empty());
}

}  // namespace
}  // namespace plr::in::domain
