/*
 * Builds and removes the temporary company that each stock test runs in, and writes and reads its
 * rows. SetUp opens a new folder and resets the global state that a test may have changed;
 * TearDown closes the company before it deletes the folder. The Add helpers insert straight into
 * the files, past the ticket service, so they neither commit stock nor reserve serials. The
 * readers fetch by key into a local record, so they show what is stored and not what a caller
 * holds in memory.
 */
#include "plrin/domain/tests/stock_fixture.h"

#include <unistd.h>

#include "platform/core/datetime.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::testing {

namespace pd = plr::plrdata;
using data::Status;

void StockTest::SetUp() {
  // The process id keeps test processes running side by side apart, and the counter separates the
  // tests within one process.
  static int counter = 0;
  dir_ = std::filesystem::temp_directory_path() /
         ("plr_stock_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
  std::filesystem::create_directories(dir_);
  pd::RegisterAllFiles();
  ASSERT_EQ(data::Company::Open(dir_), Status::kOk) << data::LastError().Message();
  // The clock stands at 14 March 2025, 10:30, so results that depend on the date are the same on
  // every run.
  core::SetFixedNow(core::Now{core::MakeDate(3, 14, 2025), core::MakeTime(10, 30)});
  pd::USERID = "ADM";
  pd::INREADONLY = 0;
  pd::GLO = {};
  pd::GLOBALREQUEST = 0;
  pd::GLOBALRESPONSE = 0;
}

void StockTest::TearDown() {
  data::Company::Close();
  core::SetFixedNow(std::nullopt);
  pd::INREADONLY = 0;
  std::error_code ec;
  // The overload with an error code does not throw, so a file that cannot be deleted does not fail
  // the test.
  std::filesystem::remove_all(dir_, ec);
}

void StockTest::AddItem(const std::string& id, bool serialized, const std::string& location, const std::string& bin) {
  pd::INMASTERRecord row;
  data::FileManager file(pd::INMASTERSchema(), row);
  row.ItemID = id;
  row.Description = id + " description";
  row.Unit = "EA";
  row.Active = 1;
  row.AssemblyType = "N";
  row.Serialized = serialized ? 1 : 0;
  row.Location = location;
  row.Bin = bin;
  row.StandardCost = 2.5;
  row.LastCost = core::Decimal::FromString("3.25");
  ASSERT_EQ(file.Insert(), Status::kOk) << data::LastError().Message();
}

// The committed quantity is stored as given, without a line behind it. A value other than 0
// therefore breaks the stock invariant unless unposted lines account for it.
void StockTest::AddStock(const std::string& item, const std::string& location, const std::string& bin,
                         const std::string& onHand, const std::string& committed) {
  pd::INITEMRecord row;
  data::FileManager file(pd::INITEMSchema(), row);
  row.ItemID = item;
  row.LocationID = location;
  row.BinID = bin;
  row.Quantity = core::Decimal::FromString(onHand);
  row.Committed = core::Decimal::FromString(committed);
  ASSERT_EQ(file.Insert(), Status::kOk) << data::LastError().Message();
}

std::uint32_t StockTest::AddLayer(const std::string& item, const std::string& location, const std::string& bin,
                                  const std::string& quantity, double unitCost, const std::string& serial,
                                  std::int32_t date) {
  std::uint32_t serialId = 0;
  if (!serial.empty()) {
    pd::INSERIALRecord s;
    data::FileManager serials(pd::INSERIALSchema(), s);
    s.SerialNo = serial;
    EXPECT_EQ(serials.Insert(), Status::kOk) << data::LastError().Message();
    // The insert fills in SerialID, so the serial row has to be written before the layer that
    // refers to it.
    serialId = s.SerialID;
  }
  pd::INPURCHRecord row;
  data::FileManager file(pd::INPURCHSchema(), row);
  row.ItemID = item;
  // Date 0 stands for the default, 2 January 2025.
  row.Date = date != 0 ? core::Date(date) : core::Date(core::MakeDate(1, 2, 2025));
  row.Quantity = core::Decimal::FromString(quantity);
  row.UnitCost = unitCost;
  row.SerialNo = serialId;
  row.LocationID = location;
  row.BinID = bin;
  EXPECT_EQ(file.Insert(), Status::kOk) << data::LastError().Message();
  return serialId;
}

// The set chooses which header file is written. The id given by the insert is returned, and lines
// need it as their TicketID.
std::uint32_t StockTest::AddTicket(const domain::TicketFileSet& set, std::uint16_t batch, bool posted,
                                   const std::string& type) {
  pd::INTICKETRecord row;
  data::FileManager file(set.headerSchema(), row);
  row.BatchID = batch;
  row.Posted = posted ? 1 : 0;
  row.Date = core::MakeDate(3, 1, 2025);
  row.Type = type;
  EXPECT_EQ(file.Insert(), Status::kOk) << data::LastError().Message();
  return row.TicketID;
}

void StockTest::SetSystem(std::uint8_t autoTicket, std::uint32_t nextTicket, std::uint8_t autoPO,
                          std::uint32_t nextPO, const std::string& costing) {
  pd::SYSTEMSRecord row;
  data::FileManager file(pd::SYSTEMSSchema(), row);
  // Looks for a first row to decide between update and insert, so a second call changes the
  // settings instead of adding another row.
  bool exists = file.SetFileOrder() == Status::kOk && file.TryNext() == Status::kOk;
  row.CompanyName = "Pallaro Supply";
  row.AutoTicketNumber = autoTicket;
  row.NextTicketNumber = nextTicket;
  row.AutoPONumber = autoPO;
  row.NextPONumber = nextPO;
  row.CostingMethod = costing;
  ASSERT_EQ(exists ? file.Update() : file.Insert(), Status::kOk) << data::LastError().Message();
}

void StockTest::AddComponent(const std::string& parent, const std::string& member, double quantity) {
  InsertRow<pd::INASMBLYRecord>(pd::INASMBLYSchema(), [&](pd::INASMBLYRecord& row) {
    row.ItemID = parent;
    row.MemberItemID = member;
    row.Quantity = quantity;
  });
}

void StockTest::AddNote(const std::string& fileName, const std::string& owner) {
  pd::NOTESRecord row;
  data::FileManager file(pd::NOTESSchema(), row);
  row.Filename = fileName;
  row.EntityID = owner;
  row.Heading = "note";
  ASSERT_EQ(file.Insert(), Status::kOk) << data::LastError().Message();
}

std::optional<pd::INITEMRecord> StockTest::StockRow(const std::string& item, const std::string& location,
                                                    const std::string& bin) {
  pd::INITEMRecord row;
  data::FileManager file(pd::INITEMSchema(), row);
  row.ItemID = item;
  row.LocationID = location;
  row.BinID = bin;
  // Any status other than kOk gives an empty result, a failed read as well as a missing row.
  if (file.TryFetch("KeyItemLocBin") != Status::kOk) return std::nullopt;
  return row;
}

core::Decimal StockTest::Committed(const std::string& item, const std::string& location, const std::string& bin) {
  const std::optional<pd::INITEMRecord> row = StockRow(item, location, bin);
  // A missing row answers -999, so a test that expects 0 passes only if the row exists and has
  // nothing committed.
  return row ? core::Decimal(row->Committed) : core::Decimal(-999);
}

bool StockTest::StockRowExists(const std::string& item, const std::string& location, const std::string& bin) {
  return StockRow(item, location, bin).has_value();
}

std::pair<std::string, std::uint32_t> StockTest::LayerHolder(std::uint32_t serialId) {
  pd::INPURCHRecord row;
  data::FileManager file(pd::INPURCHSchema(), row);
  row.SerialNo = serialId;
  // "?" means that no layer carries the serial, which differs from the empty status of a layer
  // that is free.
  if (file.TryFetch("KeySerialNo") != Status::kOk) return {"?", 0};
  return {row.Status.str(), row.DetailID};
}

void StockTest::ExpectInvariant() {
  domain::StockInvariantReport r = domain::CheckStockInvariant();
  // On failure the report's text is printed, so the test output names the rows that are out of
  // step.
  EXPECT_TRUE(r.ok()) << r.Text();
}

}  // namespace plr::in::testing
