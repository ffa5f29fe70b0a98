/*
 * Stores the user ADM in a test company and writes, deletes and reads back the location, area,
 * stock, item, ticket and note rows the tests need. The row helpers each bind a record of their
 * own to a FileManager made for that call, so the thread's buffers stay as the test left them and
 * calls share nothing but the stored rows. SetUp has to run first, as it provides the folder, the
 * settings file and the user. Helpers without a result stop at a failed write with ASSERT, while
 * those that answer an id note the failure with EXPECT and go on.
 */
#include "plrin/items/tests/locations_fixture.h"

#include "plrin/frame/library.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::testing {

namespace pd = plr::plrdata;

void LocationsTest::SetUp() {
  CompanyTest::SetUp();
  // A fatal failure in the base SetUp ends that function but not this one, so it is asked for here
  // before the folder is used.
  if (HasFatalFailure()) return;
  dir_ = folder();
  // Window positions go to a settings file of the test's own.
  LibraryIni().Init(dir_ / "plrin.INI");
  pd::GNAME = "Pallaro";
  SetUser(1);
}

// Gives ADM the right whether or not the row exists: a row that is found is updated with its other
// fields as fetched, otherwise a new one is inserted. A test can therefore call it again after
// SetUp has called it with 1.
void LocationsTest::SetUser(std::uint8_t maintainLocations) {
  pd::USERFILERecord user;
  data::FileManager users(pd::USERFILESchema(), user);
  user.UserID = "ADM";
  if (users.TryFetch("KeyUserID") == data::Status::kOk) {
    user.MaintainLocations = maintainLocations;
    ASSERT_EQ(users.Update(), data::Status::kOk);
    return;
  }
  // Starts the new row from an empty record. This empties the key field too, so UserID is set once
  // more.
  users.Clear();
  user.UserID = "ADM";
  user.FirstName = "Ada";
  user.MaintainLocations = maintainLocations;
  ASSERT_EQ(users.Insert(), data::Status::kOk) << data::LastError().Message();
}

void LocationsTest::AddLocation(const std::string& id, const std::string& description,
                                const std::string& type) {
  pd::INLOCRecord row;
  data::FileManager file(pd::INLOCSchema(), row);
  row.LocationID = id;
  row.Description = description;
  row.Type = type;
  ASSERT_EQ(file.Insert(), data::Status::kOk) << data::LastError().Message();
}

std::uint32_t LocationsTest::AddArea(const std::string& location, const std::string& bin,
                                     const std::string& description) {
  pd::INBINRecord row;
  data::FileManager file(pd::INBINSchema(), row);
  row.LocationID = location;
  row.BinID = bin;
  row.Description = description;
  // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
  // function that answers one.
  EXPECT_EQ(file.Insert(), data::Status::kOk) << data::LastError().Message();
  return row.RecordID;
}

void LocationsTest::AddStock(const std::string& item, const std::string& location, const std::string& bin,
                             const std::string& onHand, const std::string& committed) {
  pd::INITEMRecord row;
  data::FileManager file(pd::INITEMSchema(), row);
  row.ItemID = item;
  row.LocationID = location;
  row.BinID = bin;
  row.Quantity = core::Decimal::FromString(onHand);
  row.Committed = core::Decimal::FromString(committed);
  ASSERT_EQ(file.Insert(), data::Status::kOk) << data::LastError().Message();
}

std::uint32_t LocationsTest::AddNote(const std::string& fileName, const std::string& owner,
                                     const std::string& heading) {
  pd::NOTESRecord row;
  data::FileManager file(pd::NOTESSchema(), row);
  row.Filename = fileName;
  row.EntityID = owner;
  row.Heading = heading;
  row.Note = heading + " text";
  EXPECT_EQ(file.Insert(), data::Status::kOk) << data::LastError().Message();
  return row.RecordID;
}

std::uint32_t LocationsTest::AddItem(const std::string& id, const std::string& description) {
  pd::INMASTERRecord row;
  data::FileManager file(pd::INMASTERSchema(), row);
  row.ItemID = id;
  row.Description = description;
  row.Unit = "EA";
  row.Active = 1;
  row.AssemblyType = "N";
  EXPECT_EQ(file.Insert(), data::Status::kOk) << data::LastError().Message();
  return row.RecordID;
}

std::uint32_t LocationsTest::AddTicketLine(bool posted, const std::string& type, const std::string& item,
                                           const std::string& locationFrom, const std::string& binFrom,
                                           const std::string& locationTo, const std::string& binTo) {
  pd::INTICKETRecord ticket;
  data::FileManager tickets(pd::INTICKETSchema(), ticket);
  ticket.BatchID = 1;
  ticket.Posted = posted ? 1 : 0;
  ticket.Date = core::MakeDate(3, 1, 2025);
  // The header is stored before the line, because the line takes its TicketID from the header's
  // record after the insert.
  EXPECT_EQ(tickets.Insert(), data::Status::kOk) << data::LastError().Message();
  pd::INTKDETRecord line;
  data::FileManager lines(pd::INTKDETSchema(), line);
  line.TicketID = ticket.TicketID;
  line.Type = type;
  line.ItemID = item;
  line.LocationFrom = locationFrom;
  line.BinFrom = binFrom;
  line.LocationTo = locationTo;
  line.BinTo = binTo;
  line.Quantity = core::Decimal(1);
  EXPECT_EQ(lines.Insert(), data::Status::kOk) << data::LastError().Message();
  return ticket.TicketID;
}

void LocationsTest::Empty(std::initializer_list<const data::FileSchema*> files) {
  for (const data::FileSchema* schema : files) {
    auto record = schema->makeRecord();
    data::FileManager file(*schema, record.get());
    // Row ids are gathered before anything is deleted, so the deletes cannot disturb the scan that
    // finds them. Each row is then fetched again by its id to make it the current one for Delete.
    std::vector<std::int64_t> rows;
    ASSERT_EQ(file.SetFileOrder(), data::Status::kOk);
    while (file.TryNext() == data::Status::kOk) rows.push_back(file.CurrentRowId());
    for (std::int64_t row : rows) {
      ASSERT_EQ(file.Reget(row), data::Status::kOk);
      ASSERT_EQ(file.Delete(), data::Status::kOk);
    }
  }
}

std::optional<pd::INLOCRecord> LocationsTest::Location(const std::string& id) {
  pd::INLOCRecord row;
  data::FileManager file(pd::INLOCSchema(), row);
  row.LocationID = id;
  if (file.TryFetch("KeyLocationID") != data::Status::kOk) return std::nullopt;
  return row;
}

std::vector<std::string> LocationsTest::AreaIds(const std::string& location) {
  pd::INBINRecord row;
  data::FileManager file(pd::INBINSchema(), row);
  row.LocationID = location;
  std::vector<std::string> ids;
  // One key field is held fixed, the location, so the scan runs over the areas of that location in
  // key order. A failed SetPrefix looks the same to the caller as a location without areas.
  if (file.SetPrefix("KeyLocBin", 1) != data::Status::kOk) return ids;
  while (file.TryNext() == data::Status::kOk) ids.push_back(row.BinID.str());
  return ids;
}

std::int64_t LocationsTest::NoteCount(const std::string& fileName, const std::string& owner) {
  pd::NOTESRecord row;
  data::FileManager file(pd::NOTESSchema(), row);
  row.Filename = fileName;
  row.EntityID = owner;
  std::int64_t n = 0;
  // The -1 sets a failed read apart from an owner without notes, so a test that expects 0 does not
  // pass on an error.
  if (file.SetPrefix("KeyEntityID", 2) != data::Status::kOk) return -1;
  while (file.TryNext() == data::Status::kOk) ++n;
  return n;
}

std::int64_t LocationsTest::Rows(const data::FileSchema& schema) {
  auto record = schema.makeRecord();
  // The record is declared before the manager that points to it, so it is destroyed after the
  // manager.
  data::FileManager file(schema, record.get());
  return file.Records();
}

std::vector<std::string> LocationsTest::Column(ui::Window& w, const std::string& list, int column) {
  std::vector<std::string> out;
  const ui::Control& c = w.Ctl(list);
  if (!c.list) return out;
  for (int r = 0; r < c.list->RowCount(); ++r) {
    const auto& cells = c.list->Row(r).cells;
    // Columns count from 1 and cells from 0, so column 2 reads cells[1]. A row with too few cells
    // gives an empty text, which keeps one entry for each row of the list.
    out.push_back(static_cast<std::size_t>(column) <= cells.size()
                      ? cells[static_cast<std::size_t>(column - 1)].text
                      : std::string());
  }
  return out;
}

std::string LocationsTest::LastMessage() const {
  return driver_.messages().empty() ? std::string() : driver_.messages().back().request.text;
}

std::string LocationsTest::LastTitle() const {
  return driver_.messages().empty() ? std::string() : driver_.messages().back().request.title;
}

}  // namespace plr::in::testing
