// Pictures of the adjustment windows on the demo company, drawn by the Qt renderer offscreen:
//   adjustments_screens <output folder> [<company folder>]
// Without a company folder a small demo company is made in a temporary folder. Two adjustments and
// an import source with a file are written first. Not a test: the pictures are for people to look at.
#include <fstream>
#include <iostream>

#include "plrin/adjustments/adjustment_windows.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/import/import_run.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/screens.h"

// Fills the company with a small set of adjustment data, then walks the adjustment windows by
// script and takes a picture of each. The script steps are queued on the driver first; Run then
// opens the window function, whose windows work through the queued steps. One run starts from the
// adjustment list and reaches the form, the count entry and the import windows from there, and a
// second one opens the confirmation window by itself. Pictures are taken by grab steps placed
// before the button that leaves the window. A failed Open ends the program with its code, and too
// little stock ends it with 1.
int main(int argc, char** argv) {
  using namespace plr;  // NOLINT(google-build-using-namespace)
  namespace pd = plr::plrdata;
  namespace domain = plr::in::domain;
  testlib::Screens s(argc, argv, "adjustments_screens");
  if (const int rc = s.Open(); rc != 0) return rc;
  pd::COMPANYNAME = "Pallaro Supply Co.";
  const std::filesystem::path settings = s.settings();

  std::vector<pd::INITEMRecord> stock = testlib::StockRowsOnHand(3);
  // Three stock rows are needed: the first two get an adjustment each, the third goes into the
  // import file.
  if (stock.size() < 3) {
    std::cerr << "the company has too little stock\n";
    return 1;
  }
  domain::TicketFiles files(domain::FirstTicketSet());
  // The header is created first because its id ties the edit to the ticket. The price field takes
  // the amount of the whole line, quantity times unit cost: 4 x 12.5 = 50 for the addition and 2 x
  // 12.5 = 25 for the removal.
  auto store = [&](const pd::INITEMRecord& row, bool addition, const char* qty, const char* text) {
    std::uint32_t id = 0;
    domain::CreateAdjustmentHeader(files, id);
    domain::AdjustmentEdit e;
    e.ticketId = id;
    e.addition = addition;
    e.line.ItemID = row.ItemID;
    e.line.LocationFrom = row.LocationID;
    e.line.BinFrom = row.BinID;
    e.line.Quantity = core::Decimal::FromString(qty);
    e.line.UnitCost = 12.5;
    e.line.NetSalesPrice = core::Decimal::FromString(qty) * core::Decimal::FromString("12.5");
    e.line.ValueType = "GL Account";
    e.line.Account = "5900-00";
    e.description = text;
    e.date = core::Today();
    domain::SaveAdjustment(files, e, true);
  };
  store(stock[0], true, "4", "Found in the back room");
  store(stock[1], false, "2", "Damaged in transit");
  const auto importFile = settings / "adjustments.csv";
  // One complete row, one with the item NOPE and one with quantity 0, so that the preview has both
  // a row to show and errors to list. The stream is a temporary, so the file is written and closed
  // at the end of this statement, before the import reads it.
  std::ofstream(importFile) << stock[2].ItemID.str() << "," << stock[2].LocationID.str() << ","
                            << stock[2].BinID.str() << ",3,9.75,5900-00,Recount\n"
                            << "NOPE,MAIN,A1,1,1,5900-00,\n"
                            << stock[2].ItemID.str() << ",,,0,,5900-00,\n";
  {
    pd::JCLIMITSRecord rec;
    domain::PrimeImportSource(rec);
    rec.ReportTitle = "Cycle count file";
    rec.JobTo = "MM/DD/YYYY";
    rec.NameFrom = importFile.string();
    rec.FieldMap = "I00L00A00Q00U00a00d00";
    data::FileManager limits(pd::JCLIMITSSchema(), rec);
    limits.Insert();
  }

  ui::ScriptDriver& driver = s.driver();
  const auto grab = [&](const std::string& name) { return s.Grab(name); };

  // The selected row counts from 1, so RowCount() - 1 is the next to last row, and the last one
  // follows in the second round.
  driver.In("BrowseINAdjust")
      .Do(grab("adjustment_list"), "grab")
      .Do([](ui::Window& w) { w.Ctl(w.Id("?LIST")).selected = w.Ctl(w.Id("?LIST")).list->RowCount() - 1; })
      .Press("?CHANGE");
  driver.In("UpdateINAdjust").Do(grab("adjustment_form_add"), "grab").Press("?CANCEL").ExpectClose(2);
  driver.In("BrowseINAdjust")
      .Do([](ui::Window& w) { w.Ctl(w.Id("?LIST")).selected = w.Ctl(w.Id("?LIST")).list->RowCount(); })
      .Press("?CHANGE");
  driver.In("UpdateINAdjust").Do(grab("adjustment_form_remove"), "grab").Press("?CANCEL").ExpectClose(2);
  driver.In("BrowseINAdjust").Press("?PHYSICALCOUNT");
  driver.In("EnterInventoryCount").Do(grab("count_entry"), "grab").Press("?CANCEL");
  driver.In("BrowseINAdjust").Press("?IMPORT");
  driver.In("ImportAdjustments").Press("?ChangeSource");
  driver.In("UpdateAdjustmentImport").Do(grab("import_source_form"), "grab").Press("?CANCEL");
  // The error list comes up between Preview and the filled preview, so its steps must stand here;
  // Proceed leads back to the import window.
  driver.In("ImportAdjustments").Press("?Preview");
  driver.In("BrowseErrQue").Do(grab("import_error_list"), "grab").Press("?Proceed");
  driver.In("ImportAdjustments").Do(grab("import_preview"), "grab").Press("?CLOSE");
  driver.In("BrowseINAdjust").Press("?CLOSE");
  s.Run("adjustment list", [] { in::BrowseINAdjust(); });
  // The second set's confirmation of the adjustments a count creates, with its date.
  driver.In("ConfirmAdjustmentCreation").Do(grab("confirm_adjustment_creation"), "grab").Press("?No");
  s.Run("confirm adjustment creation", [] { in::ConfirmAdjustmentCreation(); });
  return s.Finish(true);
}
