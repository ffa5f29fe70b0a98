// PrintItemListFM: the user-designed item list. Hands the item file joined with the vendor prices,
// the field dictionary (ReportDictionary) and the thread's record buffers to the run-time report
// engine, and either opens the designer over a design (FRB.REPORTEDITACTION non-zero, one designer
// per process) or prints a stored design of report type "PrintItemListFM" through the preview,
// printer, PDF and e-mail outputs. Answers GLOBALRESPONSE: the engine's RESPONSE, or 2 when nothing
// ran.
#pragma once

#include <memory>
#include <string>

#include "platform/data/view.h"
#include "platform/report/runtime/runtime_report.h"
#include "plrin/pdf/generator.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/suite.h"

namespace plr::in::designer {

// The field dictionary: caption|kind|level|name|picture| for every entry.
const std::string& ReportDictionary();

// FILENAME from a search path and a file name: the path, one separator unless it ends in one, and
// the name; the name alone when either is empty.
std::string ReportFileName(const std::string& searchPath, const std::string& fileName);

template <typename R>
struct RecordSnapshots {
  R CURRENTBUFFER{};
  R PREVIOUSBUFFER{};
};

// The engine object of PrintItemListFM.
class ItemListReport : public report::runtime::RuntimeReport {
 public:
  ItemListReport();
  ~ItemListReport() override;

  // Binds every dictionary name to the calling thread's record buffers (and CompanyName).
  void BindDictionary();

  RecordSnapshots<plrdata::INVENDORRecord> INV;
  RecordSnapshots<plrdata::USERFILERecord> USR;
  RecordSnapshots<plrdata::INMASTERRecord> INM;
  std::string companyCurrent, companyPrevious;

  pdf::PdfReportGenerator pdfWriter;
  plrdata::USERFILERecord user;  // the current user's row (e-mail signature)

  void SetImage(const report::runtime::DesignObject& object, report::ControlDef& control) override;
  void OutputPages() override;
  bool LoadReport() override;
  bool SaveReport() override;
  bool LoadAs(const std::filesystem::path& file) override;
  bool SaveAs(const std::filesystem::path& file) override;
  bool LoadDevMode() override;
  bool SaveDevMode() override;
  bool OpenView() override;
  bool NextRecord() override;
  void CloseView() override;
  void SaveRecords() override;
  void RestoreRecords() override;
  void RestorePreviousRecords() override;
  void OpenOutput() override;
  void CloseOutput() override;

 private:
  std::unique_ptr<data::View> view_;
};

void PrintItemListFM();

}  // namespace plr::in::designer
