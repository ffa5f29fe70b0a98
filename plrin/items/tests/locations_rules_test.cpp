// The rules that keep locations, areas and items while rows still name them, and what goes with
// them when they are deleted.
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "plrin/domain/items/guarded_deletes.h"
#include "plrin/items/locations_messages.h"
#include "plrin/items/tests/locations_fixture.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/image_data.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;

class LocationRulesTest : public LocationsTest {};

// The rows that must stay are near matches: TRUCK1 has an area A1 as well, and one note has the
// owner MAIN under another file name. A delete that matched on the area id or the note's owner
// alone would take them too.
TEST_F(LocationRulesTest, LocationGoesWithItsAreasAndNotesOnly) {
  AddLocation("MAIN", "Main Warehouse");
  AddLocation("TRUCK1", "Truck One", "T");
  AddArea("MAIN", "A1", "Aisle One");
  AddArea("MAIN", "A2", "Aisle Two");
  AddArea("TRUCK1", "A1", "Bed");
  AddNote("INLoc", "MAIN", "Keys");
  AddNote("INLoc", "TRUCK1", "Fuel");
  AddNote("INMaster", "MAIN", "An item named like the location");

  const DeleteResult r = DeleteLocation("MAIN");
  ASSERT_EQ(r.outcome, DeleteOutcome::kDeleted) << r.error.Message();
  EXPECT_FALSE(Location("MAIN"));
  EXPECT_TRUE(AreaIds("MAIN").empty());
  EXPECT_EQ(NoteCount("INLoc", "MAIN"), 0);
  // Nothing of another location or another owner file goes with it.
  EXPECT_TRUE(Location("TRUCK1"));
  EXPECT_EQ(AreaIds("TRUCK1"), std::vector<std::string>{"A1"});
  EXPECT_EQ(NoteCount("INLoc", "TRUCK1"), 1);
  EXPECT_EQ(NoteCount("INMaster", "MAIN"), 1);

  // The second delete finds no row and says so, which is a different outcome from a refusal.
  EXPECT_EQ(DeleteLocation("MAIN").outcome, DeleteOutcome::kNotFound);
}

// What keeps a location and an area: stock rows whatever their quantities, and lines of tickets
// that are not posted yet, in either direction.
TEST_F(LocationRulesTest, StockRowsAndUnpostedLinesKeepLocationsAndAreas) {
  struct Case {
    const char* what;
    // Takes the fixture as an argument, so the table can be built from lambdas that capture
    // nothing. The helpers they call have to be public for this.
    std::function<void(LocationsTest&)> rows;
    bool keepsLocation;
    bool keepsArea;  // the area A1 of MAIN
  };
  const std::vector<Case> cases = {
      {"a stock row of quantity 0 in the area",
       [](LocationsTest& t) { t.AddStock("BOLT", "MAIN", "A1", "0"); }, true, true},
      {"a stock row in another area", [](LocationsTest& t) { t.AddStock("BOLT", "MAIN", "A2", "5"); }, true,
       false},
      {"the same area id at another location",
       [](LocationsTest& t) { t.AddStock("BOLT", "TRUCK1", "A1", "5"); }, false, false},
      {"an unposted line taking stock from the area",
       [](LocationsTest& t) { t.AddTicketLine(false, "Job", "BOLT", "MAIN", "A1"); }, true, true},
      {"an unposted transfer into the area",
       [](LocationsTest& t) { t.AddTicketLine(false, "Location", "BOLT", "TRUCK1", "A1", "MAIN", "A1"); },
       true, true},
      {"a posted line", [](LocationsTest& t) { t.AddTicketLine(true, "Job", "BOLT", "MAIN", "A1"); }, false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from empty files, otherwise the stock or ticket lines of the case before
    // would still keep the location and the area.
    Empty({&pd::INLOCSchema(), &pd::INBINSchema(), &pd::INITEMSchema(), &pd::INTICKETSchema(),
           &pd::INTKDETSchema()});
    AddLocation("MAIN", "Main Warehouse");
    AddLocation("TRUCK1", "Truck One", "T");
    AddArea("MAIN", "A1", "Aisle One");
    AddArea("MAIN", "A2", "Aisle Two");
    c.rows(*this);

    // The area is tried before the location, because deleting the location would take its areas
    // along. With stock in A2, for example, A1 is deleted but MAIN is refused.
    const DeleteResult area = DeleteArea("MAIN", "A1");
    EXPECT_EQ(area.outcome, c.keepsArea ? DeleteOutcome::kInUse : DeleteOutcome::kDeleted);
    // A2 is not deleted here, so the list has a first entry either way: A1 when the area was kept,
    // A2 when it went.
    EXPECT_EQ(AreaIds("MAIN").front() == "A1", c.keepsArea);

    const DeleteResult location = DeleteLocation("MAIN");
    EXPECT_EQ(location.outcome, c.keepsLocation ? DeleteOutcome::kInUse : DeleteOutcome::kDeleted);
    EXPECT_EQ(Location("MAIN").has_value(), c.keepsLocation);
    // A refused delete leaves the areas as they were.
    if (c.keepsLocation) {
      EXPECT_FALSE(AreaIds("MAIN").empty());
    }
  }
}

TEST_F(LocationRulesTest, RefusalTextsNameTheStockRows) {
  AddLocation("MAIN", "Main Warehouse");
  AddStock("BOLT-10", "MAIN", "A1", "0");
  // No area row was added for A1. The use is found from the stock row itself, and a quantity of 0
  // is enough to be listed.
  RecordUse one = FindAreaUse("MAIN", "A1");
  EXPECT_EQ(
      AreaInUseText(one),
      "Pallaro has determined that the following item is stored in this area at the quantity indicated:||"
      "BOLT-10 (0)||The area cannot be deleted until this item is removed using Pick Tickets, Adjustments or "
      "AR Invoicing.");
  EXPECT_EQ(
      LocationInUseText(FindLocationUse("MAIN")),
      "Pallaro has determined that items are stored in this location||The location cannot be deleted until "
      "these items are removed using Pick Tickets, Adjustments or AR Invoicing.");

  // A second stock row turns the wording to the plural and adds its item after a comma, with the
  // fraction of its quantity kept.
  AddStock("NUT-4", "MAIN", "A1", "12.5");
  EXPECT_NE(AreaInUseText(FindAreaUse("MAIN", "A1"))
                .find("following items are stored in this area at the "
                      "quantities indicated:||BOLT-10 (0), NUT-4 (12.5)||"),
            std::string::npos);
  // A search with rfind from position 0 can match at the start alone, so this checks how the text
  // begins.
  EXPECT_EQ(LocationInUseText(FindLocationUse("MAIN")).rfind("Pallaro has determined that multiple items", 0),
            0u);

  // The list of items is cut at 500 characters.
  for (int i = 0; i < 40; ++i) AddStock("LONG-ITEM-ID-NUMBER-" + std::to_string(100 + i), "MAIN", "A9", "1");
  // The 40 ids have 23 characters each, 920 together before quantities and separators, so the full
  // list would be well past the limit.
  EXPECT_EQ(StockRowList(FindAreaUse("MAIN", "A9")).size(), 500u);
}

// The check and the delete are one transaction: while another workstation holds the database for
// writing (a posting), the delete does not go ahead on a check made outside it.
TEST_F(LocationRulesTest, DeleteWaitsForOtherWritersAndRefusesWhenTheyHoldOn) {
  AddLocation("MAIN", "Main Warehouse");
  AddArea("MAIN", "A1", "Aisle One");
  AddNote("INLoc", "MAIN", "Keys");
  // The timeout is set on the company and not on this one delete, so the old value is kept and put
  // back afterwards. The 200 ms keep the wait for the held database short.
  const auto keep = data::Company::BusyTimeout();
  data::Company::SetBusyTimeout(std::chrono::milliseconds(200));
  // Two promises fix the order: the thread reports that its transaction has started, then keeps it
  // open until the delete has given its answer.
  std::promise<void> holding;
  std::promise<void> release;
  std::thread posting([&] {
    data::Transaction tx({pd::Access.INITEM});
    ASSERT_TRUE(tx.Started());
    holding.set_value();
    release.get_future().wait();
  });
  // Without this wait the delete could run before the other transaction starts and would then
  // succeed.
  holding.get_future().wait();
  const DeleteResult r = DeleteLocation("MAIN");
  // The release has to come before the join, since the thread waits for it with the transaction
  // still open.
  release.set_value();
  posting.join();
  data::Company::SetBusyTimeout(keep);

  // A busy database counts as a failure and not as kInUse, as no row was found to hold the
  // location. The error code tells the caller why.
  EXPECT_EQ(r.outcome, DeleteOutcome::kFailed);
  EXPECT_EQ(r.error.code, static_cast<int>(data::Status::kBusy));
  // Nothing went: not the notes, not the areas, not the location.
  EXPECT_TRUE(Location("MAIN"));
  EXPECT_EQ(AreaIds("MAIN"), std::vector<std::string>{"A1"});
  EXPECT_EQ(NoteCount("INLoc", "MAIN"), 1);
}

// Each case stores one kind of row that names BOLT, then looks for the matching reason in the
// refusal text. BOLT is the one item in the file, so a count of 1 afterwards means it was kept.
TEST_F(LocationRulesTest, ItemIsKeptWhileAnythingUsesIt) {
  struct Case {
    const char* what;
    std::function<void(LocationsTest&)> rows;
    const char* reason;  // the line of the refusal
  };
  const std::vector<Case> cases = {
      {"stock row", [](LocationsTest& t) { t.AddStock("BOLT", "MAIN", "", "0"); }, "|- it has stock rows"},
      {"cost layer",
       [](LocationsTest&) {
         pd::INPURCHRecord layer;
         data::FileManager f(pd::INPURCHSchema(), layer);
         layer.ItemID = "BOLT";
         ASSERT_EQ(f.Insert(), data::Status::kOk);
       },
       "|- it has purchase cost layers"},
      {"unposted ticket line", [](LocationsTest& t) { t.AddTicketLine(false, "Job", "BOLT", "MAIN", ""); },
       "|- unposted pick tickets or adjustments use it"},
      {"open purchase order line",
       [](LocationsTest&) {
         pd::PODETAILRecord line;
         data::FileManager f(pd::PODETAILSchema(), line);
         line.ItemID = "BOLT";
         // The amount still open is what this case sets besides the item, to make it a line of an
         // open order.
         line.OpenAmount = core::Decimal(10);
         ASSERT_EQ(f.Insert(), data::Status::kOk);
       },
       "|- open purchase orders order it"},
      {"component of a bundle",
       [](LocationsTest&) {
         pd::INASMBLYRecord component;
         data::FileManager f(pd::INASMBLYSchema(), component);
         // BOLT is the member here and KIT the owner. The component row is enough for the refusal,
         // as no item KIT is stored.
         component.ItemID = "KIT";
         component.MemberItemID = "BOLT";
         ASSERT_EQ(f.Insert(), data::Status::kOk);
       },
       "|- bundles or assemblies use it as a component"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Empty({&pd::INMASTERSchema(), &pd::INITEMSchema(), &pd::INPURCHSchema(), &pd::INTICKETSchema(),
           &pd::INTKDETSchema(), &pd::PODETAILSchema(), &pd::INASMBLYSchema()});
    AddItem("BOLT", "Bolt");
    c.rows(*this);
    const DeleteResult r = DeleteItem("BOLT");
    EXPECT_EQ(r.outcome, DeleteOutcome::kInUse);
    EXPECT_NE(ItemInUseText(r.use).find(c.reason), std::string::npos) << ItemInUseText(r.use);
    EXPECT_EQ(Rows(pd::INMASTERSchema()), 1);
  }
}

TEST_F(LocationRulesTest, ItemGoesWithItsOwnRows) {
  AddItem("BOLT", "Bolt");
  AddItem("NUT", "Nut");
  // Inserts a row into whichever file the schema names. The record's type is not known here, so
  // the callers fill fields by name through the manager.
  auto add = [](const data::FileSchema& schema, auto fill) {
    auto record = schema.makeRecord();
    data::FileManager f(schema, record.get());
    fill(f);
    ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
  };
  for (const char* item : {"BOLT", "NUT"}) {
    add(pd::INPRICESchema(), [&](data::FileManager& f) {
      f.Set("ItemID", std::string(item));
      f.Set("Level", std::int64_t{1});
    });
    add(pd::INVENDORSchema(), [&](data::FileManager& f) {
      f.Set("ItemID", std::string(item));
      f.Set("VendorID", std::int64_t{7});
    });
    add(pd::INCNVRTSchema(), [&](data::FileManager& f) {
      f.Set("ItemID", std::string(item));
      f.Set("PurchaseUnit", std::string("BOX"));
    });
    // A photograph with its bytes stored (more than one part).
    const auto picture = dir_ / (std::string(item) + ".png");
    // Two full parts and 5 bytes more make three stored parts for each picture.
    std::ofstream(picture, std::ios::binary) << std::string(2 * siblings::kImagePartBytes + 5, 'p');
    // STOREIMAGEFILE takes no arguments, so the picture's row goes through the shared IMG buffer
    // and its manager instead of a record of the test's own.
    pd::IMAGESRecord& img = pd::IMG;
    pd::Access.IMAGES.Clear();
    img.Type = "Item";
    img.StringID = item;
    img.FileName = picture.string();
    ASSERT_EQ(pd::Access.IMAGES.Insert(), data::Status::kOk);
    ASSERT_TRUE(siblings::STOREIMAGEFILE());
    AddNote("INMaster", item, "Audit");
  }
  // Two items with three parts each.
  ASSERT_EQ(Rows(siblings::IMAGEDATASchema()), 6);
  // Its own components go; a bundle that the other item is a component of stays.
  add(pd::INASMBLYSchema(), [](data::FileManager& f) {
    f.Set("ItemID", std::string("BOLT"));
    f.Set("MemberItemID", std::string("NUT"));
  });

  // Prices, vendors, purchase units, pictures, notes and the item's own component list do not hold
  // it back, unlike the rows of the test before.
  ASSERT_EQ(DeleteItem("BOLT").outcome, DeleteOutcome::kDeleted);
  EXPECT_EQ(Rows(pd::INMASTERSchema()), 1);
  for (const auto* schema :
       {&pd::INPRICESchema(), &pd::INVENDORSchema(), &pd::INCNVRTSchema(), &pd::IMAGESSchema()}) {
    EXPECT_EQ(Rows(*schema), 1) << schema->name;
  }
  // The single component row has BOLT as its owner, so it goes and none is left. That it names NUT
  // as the member does not keep it.
  EXPECT_EQ(Rows(pd::INASMBLYSchema()), 0);
  // The photograph's bytes go with its row; the other item's stay.
  EXPECT_EQ(Rows(siblings::IMAGEDATASchema()), 3);
  std::string bytes;
  // IMG still holds NUT's row, because NUT came last in the loop above, so its RecordID leads to
  // the picture that must remain.
  EXPECT_TRUE(siblings::ReadStoredImage(pd::IMG.RecordID, bytes));
  EXPECT_EQ(bytes.size(), 2 * siblings::kImagePartBytes + 5) << "NUT's picture is intact";
  EXPECT_EQ(NoteCount("INMaster", "BOLT"), 0);
  EXPECT_EQ(NoteCount("INMaster", "NUT"), 1);
}

TEST_F(LocationRulesTest, ChecksLeaveTheThreadsBuffersAlone) {
  AddLocation("MAIN", "Main Warehouse");
  AddStock("BOLT", "MAIN", "A1", "3");
  // The marks stand in the shared stock and location buffers, the two files these checks have to
  // read. A check that read through them would replace CALLER with BOLT or MAIN.
  pd::INI.ItemID = "CALLER";
  pd::INL.LocationID = "CALLER";
  EXPECT_EQ(FindAreaUse("MAIN", "A1").stockRows.size(), 1u);
  EXPECT_EQ(DeleteLocation("MAIN").outcome, DeleteOutcome::kInUse);
  EXPECT_EQ(pd::INI.ItemID, "CALLER");
  EXPECT_EQ(pd::INL.LocationID, "CALLER");
}

}  // namespace
}  // namespace plr::in::testing
