#include "plrin/designer/print_item_list_fm.h"

#include <algorithm>

#include "platform/core/text.h"
#include "platform/data/company.h"
#include "platform/report/output.h"
#include "platform/ui/environment.h"
#include "platform/ui/prompter.h"
#include "plrin/frame/globals.h"
#include "plrin/frame/procedures.h"
#include "plrin/pdf/paper.h"
#include "plrin/report_frame/pdf_mail.h"
#include "plrin/report_frame/system_output.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::designer {

namespace pd = plr::plrdata;
namespace rt = plr::report::runtime;
using data::Status;

namespace {

constexpr const char* kReportType = "PrintItemListFM";
// The PDF's file name in the PDF folder.
constexpr const char* kPdfName = "Item File Listing.pdf";

std::string Entry(const std::string& caption, int kind, int level, const std::string& name,
                  const std::string& picture) {
  return caption + "|" + std::to_string(kind) + "|" + std::to_string(level) + "|" + name + "|" + picture +
         "|";
}

std::string BuildDictionary() {
  struct F {
    const char* caption;
    const char* name;
    const char* picture;
  };
  static const F kItem[] = {
      {"Item ID Number", "INM:ItemID", "@s25"},
      {"Description", "INM:Description", "@s60"},
      {"UPC", "INM:UPC", "@n_30b"},
      {"Unit", "INM:Unit", "@s8"},
      {"Sell Unit 1", "INM:SellUnit1", "@s8"},
      {"Sell Unit 2", "INM:SellUnit2", "@s8"},
      {"Sell Unit 3", "INM:SellUnit3", "@s8"},
      {"Quantity", "INM:Quantity", "@n-20.4"},
      {"Serial No", "INM:SerialNo", "@s15"},
      {"Weight", "INM:Weight", "@n-20.3"},
      {"Warehouse", "INM:Warehouse", "@n3"},
      {"Location", "INM:Location", "@s10"},
      {"Bin ID", "INM:Bin", "@s10"},
      {"Alt Item ID", "INM:AltItemID", "@s25"},
      {"ABC Ranking", "INM:ABCRanking", "@s2"},
      {"Last Cost", "INM:LastCost", "@n-20.4"},
      {"Eval Method", "INM:EvalMethod", "@s5"},
      {"Category", "INM:Category", "@s30"},
      {"Hazardous", "INM:Hazardous", "@n3"},
      {"GL Account", "INM:GLAccount", "@s12"},
      {"Taxable", "INM:Taxable", "@n3"},
      {"Cost Code", "INM:CostCode", "@s14"},
      {"On Hand", "INM:OnHand", "@n-20.4"},
      {"On Order", "INM:OnOrder", "@n-20.4"},
      {"Re Order Level", "INM:ReOrderLevel", "@n-21.2"},
      {"Min Stocking Level", "INM:MinStockingLevel", "@n-20.4"},
      {"Date Changed", "INM:DateChanged", "@d1"},
      {"Default Pick Method", "INM:DefaultPickMethod", "@s10"},
      {"Serialized", "INM:Serialized", "@n3"},
      {"Average Cost", "INM:AverageCost", "@n16.6"},
      {"Standard Cost", "INM:StandardCost", "@n16.6"},
  };
  static const F kVendor[] = {
      {"Item ID", "INV:ItemID", "@s25"},
      {"Vendor ID", "INV:VendorID", "@n13"},
      {"Priority", "INV:Priority", "@n3"},
      {"Catalog", "INV:Catalog", "@s20"},
      {"Purchase Unit", "INV:PurchaseUnit", "@s8"},
      {"Selling Units / Order Units", "INV:ConversionFactor", "@n6.2"},
      {"Price", "INV:Price", "@n-38.15"},
      {"Minimum Order", "INV:MinimumOrder", "@n-20.4"},
  };
  std::string d =
      Entry("@ProcessedFiles", 1, 0, kReportType, "") + Entry("'INMaster'", 2, -1, "INMaster", "");
  for (const F& f : kItem) d += Entry(f.caption, 5, 2, f.name, f.picture);
  for (int i = 1; i <= 10; ++i) {
    d += Entry("User Defined Field " + std::to_string(i), 5, 2, "INM:UD" + std::to_string(i), "@s40");
  }
  d += Entry("'INVendor'", 4, -2, "INVendor", "");
  for (const F& f : kVendor) d += Entry(f.caption, 5, 3, f.name, f.picture);
  d += Entry("@Others", 1, 0, " ", "") + Entry("@Data", 2, -1, " ", "") +
       Entry("Company Name", 5, 2, "CompanyName", "@s50");
  return d;
}

void Tell(const std::string& text, const std::string& caption,
          ui::MessageIcon icon = ui::MessageIcon::kQuestion, bool beep = false) {
  ui::Message(text, caption, icon, "&OK", 1, beep);
}

}  // namespace

const std::string& ReportDictionary() {
  static const std::string kDictionary = BuildDictionary();
  return kDictionary;
}

std::string ReportFileName(const std::string& searchPath, const std::string& fileName) {
  const std::string path = core::Clip(searchPath);
  const std::string name = core::Clip(fileName);
  if (path.empty() || name.empty()) return name;
  const char last = path.back();
  return path + (last == '/' || last == '\\' ? "" : "/") + name;
}

ItemListReport::ItemListReport() = default;
ItemListReport::~ItemListReport() = default;

void ItemListReport::BindDictionary() {
  for (const rt::DictionaryEntry& e : rt::ParseDictionary(ReportDictionary())) {
    if (e.kind != 5) continue;
    if (e.name == "CompanyName") {
      bindings.Bind(e.name, [] { return core::Value(core::Clip(pd::COMPANYNAME.str())); });
      continue;
    }
    // The getter reads the calling thread's buffer each time (the buffers are thread-local).
    if (e.name.rfind("INM:", 0) == 0) {
      const data::FileSchema& s = pd::INMASTERSchema();
      const int i = s.FieldIndex(e.name);
      if (i < 0) continue;
      const auto* f = &s.fields[static_cast<std::size_t>(i)];
      bindings.Bind(e.name, [f] { return f->get(&pd::INM); });
    } else if (e.name.rfind("INV:", 0) == 0) {
      const data::FileSchema& s = pd::INVENDORSchema();
      const int i = s.FieldIndex(e.name);
      if (i < 0) continue;
      const auto* f = &s.fields[static_cast<std::size_t>(i)];
      bindings.Bind(e.name, [f] { return f->get(&pd::INV); });
    }
  }
}

// 1. Images given by an expression ("=...") are the program's to fill; others load from the file.
void ItemListReport::SetImage(const rt::DesignObject& object, report::ControlDef& control) {
  if (!object.text.empty() && object.text[0] == '=') return;
  RuntimeReport::SetImage(object, control);
}

// 2. Output of the finished report.
void ItemListReport::OutputPages() {
  report::ReportOutput* out = report::CurrentReportOutput();
  int copies = 1;
  bool print = false;
  bool email = false;
  // The PDF and the e-mail with it: run by the previewer's buttons while it stays open, or after
  // it for a request its output left. True when the report was e-mailed (or, for a PDF alone, written).
  auto pdfAndMail = [&](bool mail) {
    std::filesystem::path target;
    if (mail) {
      // The attachment is this run's own file, never a shared name another run may overwrite. It
      // stays apart from PDFFILENAME, which "Generate PDF File" proposes: the run's folder and the
      // file in it are removed when the run ends.
      ReportPdfRequested = 1;
      pd::EMAILME = 1;
      ReportPdfView = 0;
      pdfWriter.SetRunAfter(false);
      target = runFolder()->path() / kPdfName;
    } else {
      ui::FileDialogRequest r;
      r.title = "PDF File Name and Location";
      r.save = true;
      r.fileName = core::Clip(pd::PDFFILENAME.str());
      r.filters = ui::FileDialogRequest::ParseFilters("PDF Files|*.pdf|All Files|*.*");
      const auto chosen = ui::CurrentPrompter().FileDialog(r);
      if (!chosen || chosen->empty()) {
        ReportPdfRequested = 0;
        return false;
      }
      ReportPdfRequested = 1;
      pd::PDFFILENAME = *chosen;
      ReportPdfView = ui::Message("Do you wish to view the PDF file when it is created?", "View PDF?",
                                  ui::MessageIcon::kQuestion, "&Yes|&No") == 1
                          ? 1
                          : 0;
      pdfWriter.SetRunAfter(ReportPdfView != 0);
      target = core::Clip(pd::PDFFILENAME.str());
    }
    pdfWriter.SetFileName(target.string());
    const pdf::PdfRunResult made = pdfWriter.GeneratePDF(PRINTPREVIEWQUEUE, true, 0, 0);
    ReportPdfRequested = 0;
    if (!made.ok()) {
      if (made.status != pdf::PdfRunStatus::kCancelled) {
        Tell("The PDF file could not be written" + std::string(mail ? ", so nothing was e-mailed" : "") +
                 ".|" + made.message,
             "PDF", ui::MessageIcon::kExclamation);
      }
      return false;
    }
    const std::filesystem::path file = made.files.empty() ? target : made.files.front();
    if (!mail) {
      if (ReportPdfView == 0)
        Tell("The PDF file was saved as|" + file.string(), "PDF", ui::MessageIcon::kInformation);
      return true;
    }
    // Sent as every report's PDF is: this file attached, its copy kept in the PDF folder.
    return reports::MailReportPdf(*out, file, kPdfName, REPORTNAME, user.EmailSignature.str());
  };
  if (!PRINTPREVIEWQUEUE.empty() && out != nullptr) {
    copies = COPIES;
    report::PreviewRequest request;
    request.pages = PRINTPREVIEWQUEUE;
    request.title = REPORTNAME;
    request.zoom = pd::GLO.PREVIEWZOOM > 1 ? std::clamp(static_cast<int>(pd::GLO.PREVIEWZOOM), 10, 400) : 100;
    request.offerExport = false;
    // The previewer stays open after a PDF, and after an e-mail that did not go.
    request.act = [&](report::PreviewAction action) {
      const bool mail = action == report::PreviewAction::kEmail;
      return pdfAndMail(mail) && mail;
    };
    const report::PreviewChoice choice = out->Preview(request);
    print = choice.print;
    email = choice.email;
    if (choice.pdf) ReportPdfRequested = 1;
    RESPONSE = 1;
  } else {
    Tell("Nothing to Preview.", "NOTE...", ui::MessageIcon::kNone);
  }
  if (!PRINTPREVIEWQUEUE.empty() && out != nullptr && (ReportPdfRequested != 0 || email)) pdfAndMail(email);
  if (print && out != nullptr) {
    // Copies go on the print job; the printer's own setting is left as it was. The design's saved
    // printer prints it when there is one.
    if (auto r = out->Print({PRINTPREVIEWQUEUE, REPORTNAME, std::max(1, copies), design.printer.printer});
        !r) {
      Tell("The report could not be printed.|" + r.message, "Print", ui::MessageIcon::kExclamation);
    }
  }
}

// 3. Design files: the engine's own operations.
bool ItemListReport::LoadReport() {
  // A design that is not there is refused naming the file looked for, as an error.
  const std::string file = core::Clip(FILENAME);
  if (file.empty()) {
    Tell(
        "No report design is named, so the item list cannot print.|Choose a design made with the report "
        "designer (a \".prd\" file).",
        "Report", ui::MessageIcon::kHand);
    return false;
  }
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(file, ec);
  if (st.type() == std::filesystem::file_type::not_found) {
    Tell("The report design " + file + " does not exist, so the item list cannot print.", "Report",
         ui::MessageIcon::kHand);
    return false;
  }
  // Anything else (a design that cannot be read says why) is the engine's to report.
  return RuntimeReport::LoadReport();
}
bool ItemListReport::SaveReport() {
  return RuntimeReport::SaveReport();
}
bool ItemListReport::LoadAs(const std::filesystem::path& file) {
  return RuntimeReport::LoadAs(file);
}
bool ItemListReport::SaveAs(const std::filesystem::path& file) {
  return RuntimeReport::SaveAs(file);
}
bool ItemListReport::LoadDevMode() {
  return RuntimeReport::LoadDevMode();
}
bool ItemListReport::SaveDevMode() {
  return RuntimeReport::SaveDevMode();
}

// 4. The view: items with their vendor rows, in ORDER; a filter "=..." is worked out first.
bool ItemListReport::OpenView() {
  view_ = std::make_unique<data::View>(pd::Access.INMASTER);
  view_->Join(pd::Access.INVENDOR, {{"INV:ItemID", "INM:ItemID"}}, data::JoinKind::kOuter);
  if (!FILTER.empty() && FILTER[0] == '=') {
    try {
      const rt::Expression e = rt::Expression::Compile(FILTER.substr(1), bindings);
      FILTER = core::ValueToString(e.Evaluate(bindings));
    } catch (const rt::ExpressionError& e) {
      Tell(std::string(e.what()) + ":|" + FILTER, "");
      FILTER = "0 = 1";
    }
  }
  try {
    view_->Order(core::Clip(ORDER));
  } catch (const data::ViewError& e) {
    Tell("The order of this report cannot be used.|" + std::string(e.what()), "Report",
         ui::MessageIcon::kExclamation);
    view_.reset();
    return false;
  }
  if (view_->Open() != Status::kOk) {
    Tell(data::LastError().Message(), "Report", ui::MessageIcon::kExclamation);
    view_.reset();
    return false;
  }
  return true;
}

// 5. The next row into the thread's buffers.
bool ItemListReport::NextRecord() {
  if (!view_) return false;
  const Status s = view_->TryNext();
  FETCHERRORCODE = static_cast<int>(s);
  if (s == Status::kOk) return true;
  if (s != Status::kEndOfFile) {
    // A failed read ends the report with the reason, never as if the file had ended.
    Tell(data::LastError().Message(), "Report", ui::MessageIcon::kExclamation);
  } else if (RECORDCOUNTER == 0) {
    Tell(REPORTNAME + "||" +
             rt::NLS("No records found!", "Не найдено ни одной записи!", "Message", "NoRecordsFound"),
         rt::NLS("Report", "Отчет", "Caption", "NoRecordsFound"));
  }
  return false;
}

// 6.
void ItemListReport::CloseView() {
  if (view_) view_->Close();
  view_.reset();
}

// 7-9. Snapshots of the buffers the bindings read.
void ItemListReport::SaveRecords() {
  INV.PREVIOUSBUFFER = INV.CURRENTBUFFER;
  USR.PREVIOUSBUFFER = USR.CURRENTBUFFER;
  INM.PREVIOUSBUFFER = INM.CURRENTBUFFER;
  companyPrevious = companyCurrent;
  INV.CURRENTBUFFER = pd::INV;
  USR.CURRENTBUFFER = pd::USR;
  INM.CURRENTBUFFER = pd::INM;
  companyCurrent = pd::COMPANYNAME.str();
}

void ItemListReport::RestoreRecords() {
  pd::INV = INV.CURRENTBUFFER;
  pd::USR = USR.CURRENTBUFFER;
  pd::INM = INM.CURRENTBUFFER;
  pd::COMPANYNAME = companyCurrent;
}

void ItemListReport::RestorePreviousRecords() {
  pd::INV = INV.PREVIOUSBUFFER;
  pd::USR = USR.PREVIOUSBUFFER;
  pd::INM = INM.PREVIOUSBUFFER;
  pd::COMPANYNAME = companyPrevious;
}

// 10. The PDF writer set up for the running report.
void ItemListReport::OpenOutput() {
  pdfWriter.Init(design.landscape, core::Clip(pd::PDFFILENAME.str()));
  const bool custom = design.paperName == "custom";
  pdfWriter.SetPaper(custom ? 256 : 0, pdf::kUnitsThousandths, design.paper.width, design.paper.height,
                     design.landscape ? 1 : 0);
  pdfWriter.SetCompression(1, 1, 0, 65535, 75, 65535, 65535);
  pdfWriter.SetAuthor();
  pdfWriter.SetTitle("Item File Listing");
  pdfWriter.SetSubject();
  pdfWriter.SetCreator("Brookfax Pallaro");
  pdfWriter.SetKeywords();
  pdfWriter.SetLinkAnalyzer(1);
  pdfWriter.SetVersion(21, 1);
  pdfWriter.SetPageLayout(0);
  pdfWriter.SetPageMode(0);
  pdfWriter.SetViewerPreferences(32);
  pdfWriter.SetRunAfter(true);
}

// 11.
void ItemListReport::CloseOutput() {
  pdfWriter.Kill();
}

// ---------------------------------------------------------------------------------------------
void PrintItemListFM() {
  ItemListReport engine;
  const bool edit = rt::FRB.REPORTEDITACTION.exchange(0) != 0;  // a one-shot request
  int response = 2;
  rt::FRB.LIBLANGUAGE = "English";
  engine.LEVELSTRING = ReportDictionary();
  pd::PDFFILENAME = (std::filesystem::path(core::Clip(pd::PDFPATH.str())) / kPdfName).string();
  ReportPdfRequested = 0;
  pd::EMAILME = 0;
  // The current user's row in the thread's buffer (the record snapshots keep it with the rows).
  pd::USR.UserID = pd::USERID;
  engine.user = pd::Access.USERFILE.TryFetch("KeyUserID") == Status::kOk ? pd::USR : pd::USERFILERecord{};
  engine.SEARCHPATH = rt::FRB.REPORTSEARCHPATH;
  // Designs are the company's files: a new one is made readable as the company database is.
  if (data::Company::IsOpen()) engine.designModeFile = data::Company::Folder() / data::Company::kDatabaseName;

  // The designer's preview and the run's output both go through the library's report output.
  if (report::CurrentReportOutput() == nullptr) reports::InstallLibraryReportOutput();
  if (edit) {
    // One designer per process: the thread number is taken only when no other thread holds it.
    std::uint64_t none = 0;
    if (rt::FRB.DESKTOPTHREAD.compare_exchange_strong(none, rt::CurrentThreadNumber())) {
      engine.BindDictionary();
      engine.FILENAME = ReportFileName(engine.SEARCHPATH, rt::FRB.REPORTFILENAME);
      bool loaded = true;
      std::error_code ec;
      const auto type = std::filesystem::status(engine.FILENAME, ec).type();
      if (!engine.FILENAME.empty() && type != std::filesystem::file_type::not_found) {
        loaded = engine.LoadReport();
      } else {
        engine.REPORTTYPE = kReportType;
        engine.REPORTNAME = rt::NLS("New report", "Новый отчет", "NewReportName", "Report Manager");
        engine.design.reportType = engine.REPORTTYPE;
        engine.design.name = engine.REPORTNAME;
      }
      if (loaded) response = engine.EditPage();
      rt::FRB.DESKTOPTHREAD.store(0);
    }
  } else {
    engine.HIDEPROGRESSSECONDS = 0;
    engine.PRINTPREVIEWFLAG = 1;
    engine.REPORTTYPE = kReportType;
    engine.FILENAME = ReportFileName(engine.SEARCHPATH, rt::FRB.REPORTFILENAME);
    engine.BindDictionary();
    if (engine.LoadReport()) {
      if (core::Clip(engine.REPORTTYPE) != kReportType) {
        Tell(core::Clip(engine.FILENAME) +
                 rt::NLS(" File contain report of type \"", " Файл содержит отчет вида \"",
                         "ReportTypeWarning1", "ReportManager") +
                 core::Clip(engine.REPORTTYPE) +
                 rt::NLS("\". Required report type: \"", "\". Требуемый вид отчета: \"", "ReportTypeWarning2",
                         "ReportManager") +
                 kReportType + "\"!",
             rt::NLS("Different report type", "Другой вид отчета", "ReportTypeCaption", "ReportManager"),
             ui::MessageIcon::kQuestion, true);
      } else {
        engine.MAXPROCESSEDRECORDS = pd::Access.INVENDOR.Records();
        if (engine.PRINTPREVIEWFLAG != 0 || rt::FRB.USESAVEDDEVMODE != 0 || engine.PrintDialog()) {
          engine.ProcessData();
          response = engine.RESPONSE;
        }
      }
    }
  }
  pd::GLOBALRESPONSE = static_cast<std::uint8_t>(response);
}
PLRIN_PROCEDURE(PrintItemListFM);

}  // namespace plr::in::designer
