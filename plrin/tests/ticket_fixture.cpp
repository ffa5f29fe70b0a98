/*
 * Fills the data files and shared globals that the pick ticket window scenarios start from, and
 * gives them helpers to store tickets' contents, open windows and read lines back. SetUp puts the
 * batch header in the global INB buffer and adds a user and three places; scenarios that post,
 * adjust or import add their own rows on top through the separate helpers. The Store helpers go
 * through the domain services or file managers instead of a window, each opening its own
 * TicketFiles on the set it is given. Call passes its request and response through the same
 * globals the window procedures use, so those values are shared between calls.
 */
#include "plrin/tests/ticket_fixture.h"

#include <cstdio>

#include "platform/core/datetime.h"
#include "plrin/domain/import/import_run.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/frame/library.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/stock_rows.h"

namespace plr::in::testing {

namespace pd = plr::plrdata;

void TicketWindowsTest::SetUp() {
  StockTest::SetUp();
  // A fatal assertion in the base only returns from the base's SetUp, so without this check the
  // inserts below would run on a half-built company.
  if (HasFatalFailure()) return;
  LibraryIni().Init(folder() / "plrin.INI");
  // The buffer is a global that outlives a test; clearing it first drops fields an earlier
  // scenario left behind.
  pd::INB = {};
  pd::INB.BatchID = 7;
  pd::INB.Description = "Monday picks";
  pd::USERFILERecord user;
  data::FileManager users(pd::USERFILESchema(), user);
  user.UserID = "ADM";
  user.FirstName = "Ada";
  user.LastName = "Lind";
  ASSERT_EQ(users.Insert(), data::Status::kOk);
  // The locations and areas the scenarios pick from and move to.
  for (auto [l, b] : {std::pair<const char*, const char*>{"MAIN", "A1"}, {"EAST", "B1"}, {"WEST", "C1"}}) {
    testlib::AddLocation(l, std::string(l) + " warehouse");
    testlib::AddArea(l, b, std::string("Area ") + b);
  }
}

void TicketWindowsTest::AddInventoryAccount() {
  pd::GLMASTERRecord gl;
  data::FileManager gls(pd::GLMASTERSchema(), gl);
  gl.Account = "1200";
  gl.Description = "Inventory";
  ASSERT_EQ(gls.Insert(), data::Status::kOk);
}

void TicketWindowsTest::ReadyToPost() {
  // The global and the NETUSER row must name the same company, so change both together.
  pd::COMPANYID = "PAL";
  InsertRow<pd::NETUSERRecord>(pd::NETUSERSchema(), [](pd::NETUSERRecord& row) {
    row.UserID = pd::USERID;
    row.CompanyID = "PAL";
  });
  const core::Ymd today = core::SplitDate(core::Today());
  char period[8];
  // Month and two-digit year, zero padded: March 2025 gives "03/25", five characters plus the
  // terminator in the eight-byte buffer.
  std::snprintf(period, sizeof period, "%02d/%02d", today.month, today.year % 100);
  InsertRow<pd::GLFISCALRecord>(pd::GLFISCALSchema(), [&](pd::GLFISCALRecord& row) {
    row.FiscalPeriod = 1;
    row.PeriodText = period;
  });
}

void TicketWindowsTest::AddImportSource(const std::filesystem::path& file) {
  pd::JCLIMITSRecord rec;
  // Priming comes first so that the assignments after it have the last word on the fields they
  // set.
  domain::PrimeImportSource(rec);
  rec.ReportTitle = "Counts file";
  rec.NameFrom = file.string();
  rec.FieldMap = "I00L00A00Q00U00a00";
  data::FileManager limits(pd::JCLIMITSSchema(), rec);
  ASSERT_EQ(limits.Insert(), data::Status::kOk);
}

domain::AdjustmentEdit TicketSetWindowsTest::StoreRemoval(const std::string& item, int quantity,
                                                          std::uint32_t serial,
                                                          const std::string& description) {
  domain::TicketFiles files(Set());
  domain::AdjustmentEdit e;
  // The header has to exist before the line is saved, since this call supplies the ticketId that
  // SaveAdjustment then works with. EXPECT is used because ASSERT cannot return from a function
  // with a result; after a failure the edit is still returned.
  EXPECT_TRUE(domain::CreateAdjustmentHeader(files, e.ticketId).ok());
  // The direction lies in this flag, so callers pass the quantity to remove as a positive number.
  e.addition = false;
  e.line.ItemID = item;
  e.line.LocationFrom = "MAIN";
  e.line.BinFrom = "A1";
  e.line.Quantity = quantity;
  e.line.SerialID = serial;
  e.line.Account = "1200";
  e.description = description;
  EXPECT_TRUE(domain::SaveAdjustment(files, e, true).ok());
  return e;
}

int TicketWindowsTest::Call(void (*procedure)(), int request) {
  pd::GLOBALREQUEST = static_cast<decltype(pd::GLOBALREQUEST)>(request);
  // Cleared so that a procedure that sets no response answers 0 and not the previous call's value.
  pd::GLOBALRESPONSE = 0;
  procedure();
  return pd::GLOBALRESPONSE;
}

domain::TicketLine TicketWindowsTest::StoreLine(const domain::TicketFileSet& set, std::uint32_t ticket,
                                                const std::string& item, const std::string& loc,
                                                const std::string& bin, const std::string& qty,
                                                std::uint32_t assembly) {
  domain::TicketFiles files(set);
  domain::TicketLine l;
  // A line belongs either to a ticket or to an assembly: with a nonzero assembly the `ticket`
  // argument is ignored and TicketID stays 0.
  l.TicketID = assembly == 0 ? ticket : 0;
  l.AssemblyID = assembly;
  l.Type = assembly == 0 ? "Location" : "";
  l.LocationTo = "EAST";
  l.BinTo = "B1";
  l.ItemID = item;
  l.LocationFrom = loc;
  l.BinFrom = bin;
  l.Quantity = core::Decimal::FromString(qty);
  l.ExtQuantity = l.Quantity;
  // A component's extended quantity depends on how many assemblies are built, so the header is
  // fetched for its Quantity. If the fetch fails, the line's own quantity stands.
  if (assembly != 0 && files.FetchAssembly(assembly) == data::Status::kOk) {
    l.ExtQuantity = domain::ComponentExtQuantity(l, files.assembly().Quantity);
  }
  EXPECT_TRUE(domain::SaveLine(files, l).ok());
  return l;
}

std::uint32_t TicketWindowsTest::StoreAssembly(const domain::TicketFileSet& set, std::uint32_t ticket,
                                               const std::string& item, const std::string& qty, bool bundle) {
  domain::TicketFiles files(set);
  // Reset before filling, so that the insert carries only the values set here.
  files.assembly() = {};
  files.assembly().TicketID = ticket;
  files.assembly().ItemID = item;
  files.assembly().Quantity = core::Decimal::FromString(qty);
  files.assembly().Location = "MAIN";
  files.assembly().Bin = "A1";
  // A bundle header is marked as its set marks one.
  if (bundle) (set.bundleByFilled ? files.assembly().Filled : files.assembly().Bundle) = 1;
  EXPECT_EQ(files.Assemblies().TryInsert(), data::Status::kOk);
  // Read after the insert, as the new record's number is what callers pass to StoreLine as
  // `assembly`.
  return files.assembly().RecordID;
}

std::vector<domain::TicketLine> TicketWindowsTest::Lines(const domain::TicketFileSet& set,
                                                         std::uint32_t ticket) {
  domain::TicketFiles files(set);
  return files.LinesOfTicket(ticket);
}

void TicketWindowsTest::EnterNewTicketFirstLine(bool closes) {
  driver_.In("UpdateINTicket").Type("?INT:Description", "Job site").Press("?INSERTDETAIL");
  // Held by reference so that the closing expectation below joins this same line form script,
  // after its OK.
  auto& line = driver_.In("UpdateINTkDet")
                   .Type("?INTD:ItemID", "BOLT")
                   .Type("?INTD:Quantity", "5")
                   .Type("?INTD:LocationTo", "EAST")
                   .Type("?INTD:BinTo", "B1")
                   .Press("?OK");
  if (closes) line.ExpectClose(1);
}

}  // namespace plr::in::testing
