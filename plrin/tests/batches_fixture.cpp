/*
 * Fills the test files with batches, users, fiscal periods, ticket lines and assemblies, then
 * reads rows back for the tests to compare. SetUp has to run first, because the helpers work on
 * the files and settings it prepares. Ticket helpers take a file set that decides which header,
 * line and assembly files they touch, so one helper serves several sets. Lines go through the
 * domain's SaveLine, while the other rows are inserted directly. Helpers use their own local
 * record buffers, so no file position carries over from one call to the next.
 */
#include "plrin/tests/batches_fixture.h"

#include <optional>

#include "platform/data/file_manager.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/frame/library.h"
#include "suite/plrdata/globals.h"

namespace plr::in::testing {

namespace pd = plr::plrdata;
using data::Status;

void BatchesTest::SetUp() {
  StockTest::SetUp();
  // A fatal failure in the base SetUp leaves only that function, so without this check the code
  // below would go on with a half-prepared fixture.
  if (HasFatalFailure()) return;
  pd::COMPANYID = "PAL";
  LibraryIni().Init(folder() / "plrin.INI");
  AddFiscalPeriod(3, "03/25");
}

void BatchesTest::AddBatch(std::uint16_t id, const std::string& owner, std::uint8_t secure,
                           const std::string& claim, std::uint32_t sortId, const std::string& description) {
  InsertRow<pd::INBATCHRecord>(pd::INBATCHSchema(), [&](pd::INBATCHRecord& row) {
    row.BatchID = id;
    row.UserID = owner;
    row.Secure = secure;
    row.InUseUserID = claim;
    // A sort id of 0 and an empty description mean "use the default": batch 7 added with both gets
    // SortID 7 and the text "Batch 7". A test therefore can't store a blank description through
    // this helper.
    row.SortID = sortId != 0 ? sortId : id;
    row.Description = description.empty() ? "Batch " + std::to_string(id) : description;
  });
}

void BatchesTest::AddNetUser(const std::string& user, const std::string& company,
                             const std::string& activity) {
  InsertRow<pd::NETUSERRecord>(pd::NETUSERSchema(), [&](pd::NETUSERRecord& row) {
    row.UserID = user;
    row.CompanyID = company;
    row.Activity = activity;
  });
}

void BatchesTest::AddUser(const std::string& user, const std::string& first, const std::string& last,
                          std::uint8_t prePostBackup) {
  InsertRow<pd::USERFILERecord>(pd::USERFILESchema(), [&](pd::USERFILERecord& row) {
    row.UserID = user;
    row.FirstName = first;
    row.LastName = last;
    row.PrePostBackup = prePostBackup;
  });
}

void BatchesTest::AddFiscalPeriod(std::uint16_t period, const std::string& text) {
  InsertRow<pd::GLFISCALRecord>(pd::GLFISCALSchema(), [&](pd::GLFISCALRecord& row) {
    row.FiscalPeriod = period;
    row.PeriodText = text;
  });
}

std::uint32_t BatchesTest::AddLine(const domain::TicketFileSet& set, std::uint32_t ticketId,
                                   const std::string& item, const std::string& location,
                                   const std::string& bin, const std::string& qty, const std::string& type,
                                   const std::string& serial, std::uint32_t assemblyId, const std::string& to,
                                   const std::string& toBin) {
  domain::TicketFiles files(set);
  domain::TicketLine line;
  // A line hangs under either a ticket or an assembly. Given ticket 12 and assembly 5, it is saved
  // with TicketID 0 and AssemblyID 5, and the 12 is ignored.
  line.TicketID = assemblyId != 0 ? 0 : ticketId;
  line.AssemblyID = assemblyId;
  line.Type = type;
  line.ItemID = item;
  line.LocationFrom = location;
  line.BinFrom = bin;
  line.LocationTo = to;
  line.BinTo = toBin;
  line.Quantity = core::Decimal::FromString(qty);
  // Both quantities get the same figure; nothing is multiplied by an assembly's quantity here.
  line.ExtQuantity = core::Decimal::FromString(qty);
  line.Source = "TIK";
  const domain::TicketOutcome o = domain::SaveLine(files, line, serial);
  // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
  // After a failed save the test is marked failed but carries on with whatever DetailID the line
  // holds.
  EXPECT_TRUE(o.ok()) << o.message;
  return line.DetailID;
}

std::uint32_t BatchesTest::AddAssembly(const domain::TicketFileSet& set, std::uint32_t ticketId,
                                       const std::string& item, const std::string& qty,
                                       const std::string& location, const std::string& bin) {
  // Inserts the row without looking up the ticket, so the caller must pass the id of the ticket it
  // belongs to. RecordID is read from the buffer after the insert.
  pd::INASHDRecord row;
  data::FileManager file(set.assemblySchema(), row);
  row.TicketID = ticketId;
  row.ItemID = item;
  row.Quantity = core::Decimal::FromString(qty);
  row.Location = location;
  row.Bin = bin;
  EXPECT_EQ(file.Insert(), Status::kOk) << data::LastError().Message();
  return row.RecordID;
}

pd::INBATCHRecord BatchesTest::Batch(std::uint16_t id) {
  pd::INBATCHRecord row;
  data::FileManager file(pd::INBATCHSchema(), row);
  row.BatchID = id;
  // On a miss the buffer would still carry the id searched for, so a fresh record is returned to
  // keep an absent batch from looking like a found one.
  if (file.TryFetch("KeyBatchID") != Status::kOk) return {};
  return row;
}

pd::INTICKETRecord BatchesTest::Ticket(const domain::TicketFileSet& set, std::uint32_t id) {
  domain::TicketFiles files(set);
  if (files.FetchHeader(id) != Status::kOk) return {};
  // Returned by value, since the header belongs to the local files object that ends with this
  // call.
  return files.header();
}

std::vector<pd::INTICKETRecord> BatchesTest::TicketsOf(const domain::TicketFileSet& set,
                                                       std::uint16_t batch) {
  std::vector<pd::INTICKETRecord> out;
  pd::INTICKETRecord row;
  data::FileManager file(set.headerSchema(), row);
  // The key field must be set before SetPrefix, which limits the walk to this batch. The loop
  // stops at the first status other than kOk, so a read error ends the list just as the last row
  // does.
  row.BatchID = batch;
  file.SetPrefix("KeyBatchID", 1);
  while (file.TryNext() == Status::kOk) out.push_back(row);
  return out;
}

std::vector<domain::TicketLine> BatchesTest::LinesOf(const domain::TicketFileSet& set,
                                                     std::uint32_t ticketId) {
  domain::TicketFiles files(set);
  return files.LinesOfTicket(ticketId);
}

core::Decimal BatchesTest::OnHand(const std::string& item, const std::string& location,
                                  const std::string& bin) {
  const std::optional<pd::INITEMRecord> row = StockRow(item, location, bin);
  // -999 marks a missing stock row, so a test expecting 0 passes only when the row exists with
  // zero quantity.
  return row ? core::Decimal(row->Quantity) : core::Decimal(-999);
}

pd::INMASTERRecord BatchesTest::Item(const std::string& id) {
  pd::INMASTERRecord row;
  data::FileManager file(pd::INMASTERSchema(), row);
  row.ItemID = id;
  // The fetch status is ignored, so unlike Batch a miss isn't turned into a fresh record; a
  // matching ItemID in the result is no proof that the item exists.
  file.TryFetch("KeyItemID");
  return row;
}

std::vector<pd::INPURCHRecord> BatchesTest::Layers(const std::string& item) {
  std::vector<pd::INPURCHRecord> out;
  pd::INPURCHRecord row;
  data::FileManager file(pd::INPURCHSchema(), row);
  row.ItemID = item;
  file.SetPrefix("KeyItemID", 1);
  while (file.TryNext() == Status::kOk) out.push_back(row);
  return out;
}

// Pairs hold the sort id first, then the batch id, in KeySortID order. A batch 7 added without a
// sort id shows up as {7, 7}.
std::vector<std::pair<std::uint32_t, std::uint16_t>> BatchOrder() {
  std::vector<std::pair<std::uint32_t, std::uint16_t>> out;
  pd::INBATCHRecord row;
  data::FileManager file(pd::INBATCHSchema(), row);
  file.SetOrder("KeySortID");
  while (file.TryNext() == Status::kOk) out.emplace_back(row.SortID, row.BatchID);
  return out;
}

}  // namespace plr::in::testing
