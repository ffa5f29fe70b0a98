// Every report of a company to PDF: how long the pages take to make, and how long the library's PDF
// writer takes to write them, beside the floor (the same pages drawn on QPdfWriter by the report
// renderer, one file, no chunks, no editing).
//
//   report_pdf_bench <company folder> [family ...] [--floor] [--keep <folder>]
//
// Each family prints its saved set (the demo company has one per family) directly; the print
// hands the page files to this program, which writes them as the PDF output does
// (PdfReportGenerator: Init, SetPaper(0), title and creator, GeneratePDF without the status window)
// and, with --floor, again with report::WritePdf. With --keep both files are left in the folder
// (<family>.pdf and <family>.floor.pdf) for pdftotext and pdftoppm.
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/company.h"
#include "platform/report/output.h"
#include "platform/report/render/render.h"
#include "plrin/pdf/generator.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/count_worksheet.h"
#include "plrin/reports/listings.h"
#include "plrin/reports/movement_reports.h"
#include "plrin/reports/report_run.h"
#include "plrin/reports/stock_reports.h"
#include "plrin/reports/valuation.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"

namespace {

namespace fs = std::filesystem;
using namespace plr;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

struct Figures {
  int pages = 0;
  double pdf = 0, floor = -1;
  long long bytes = 0, floorBytes = 0;
  std::string failure;
};

class TimingOutput : public report::ReportOutput {
 public:
  TimingOutput(std::string name, bool floor, fs::path keep, fs::path scratch)
      : name_(std::move(name)), floor_(floor), keep_(std::move(keep)), scratch_(std::move(scratch)) {}
  report::PreviewChoice Preview(const report::PreviewRequest&) override { return {}; }
  report::OutputResult Print(const report::PrintJob& job) override {
    printedAt = Clock::now();
    f.pages = static_cast<int>(job.pages.size());
    const fs::path out = (keep_.empty() ? scratch_ : keep_) / (name_ + ".pdf");
    {
      const auto start = Clock::now();
      in::pdf::PdfReportGenerator gen;
      gen.Init(false, out.filename().string(), out.parent_path().string());
      gen.SetPaper(0, 0, 0, 0);
      gen.SetTitle(job.title);
      gen.SetCreator("plrin");
      gen.SetRunAfter(false);
      const in::pdf::PdfRunResult r = gen.GeneratePDF(job.pages, false);
      gen.Kill();
      f.pdf = Since(start);
      if (!r.ok()) f.failure = r.message;
      std::error_code ec;
      f.bytes = static_cast<long long>(fs::file_size(out, ec));
      if (keep_.empty()) fs::remove(out, ec);
    }
    if (floor_) {
      const fs::path floorOut = (keep_.empty() ? scratch_ : keep_) / (name_ + ".floor.pdf");
      const auto start = Clock::now();
      report::WritePdf(job.pages, floorOut);
      f.floor = Since(start);
      std::error_code ec;
      f.floorBytes = static_cast<long long>(fs::file_size(floorOut, ec));
      if (keep_.empty()) fs::remove(floorOut, ec);
    }
    return report::OutputResult::Ok();
  }
  report::OutputResult WritePdf(const std::vector<fs::path>&, const fs::path&, const std::string&) override {
    return report::OutputResult::Failed("no PDF here");
  }
  report::OutputResult Email(const report::MailJob&) override {
    return report::OutputResult::Failed("no mail");
  }
  report::OutputResult Export(const std::vector<std::string>&) override { return report::OutputResult::Ok(); }
  report::OutputResult Open(const fs::path&) override { return report::OutputResult::Ok(); }

  Figures f;
  Clock::time_point printedAt;

 private:
  std::string name_;
  bool floor_;
  fs::path keep_, scratch_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: report_pdf_bench <company folder> [family ...] [--floor] [--keep <folder>]\n");
    return 2;
  }
  const fs::path folder = argv[1];
  std::vector<std::string> only;
  bool floor = false;
  fs::path keep;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--floor") {
      floor = true;
    } else if (a == "--keep" && i + 1 < argc) {
      keep = argv[++i];
      fs::create_directories(keep);
    } else {
      only.push_back(a);
    }
  }
  plrdata::RegisterAllFiles();
  const auto opening = Clock::now();
  const data::Status opened = data::Company::Open(folder, {.create = false});
  std::printf("company opened in %.1f ms (%s)\n", Since(opening) * 1000, folder.c_str());
  if (opened != data::Status::kOk) {
    std::fprintf(stderr, "cannot open %s: %s\n", folder.c_str(), data::LastError().Description().c_str());
    return 1;
  }
  plrdata::USERID = "ADM";
  namespace rp = in::reports;
  struct Family {
    const char* name;
    const rp::ReportFamily& (*family)();
    std::unique_ptr<rp::LimitReport> report;
  };
  Family families[] = {
      {"locations", rp::LocationListingFamily, std::make_unique<rp::LocationListingReport>()},
      {"master", rp::MasterListingFamily, std::make_unique<rp::MasterListingReport>()},
      {"saleslist", rp::SalesListFamily, std::make_unique<rp::SalesListReport>()},
      {"pricelist", rp::PriceListFamily, std::make_unique<rp::PriceListReport>()},
      {"purchase", rp::PurchaseListFamily, std::make_unique<rp::PurchaseListReport>()},
      {"bom", rp::BomFamily, std::make_unique<rp::BillOfMaterialsReport>(false)},
      {"stockstatus", rp::StockStatusFamily, std::make_unique<rp::StockStatusReport>()},
      {"reorder", rp::ReorderFamily, std::make_unique<rp::ReorderReport>()},
      {"serial", rp::SerialFamily, std::make_unique<rp::SerialTrackingReport>()},
      {"ranking", rp::RankingFamily, std::make_unique<rp::RankingReport>()},
      {"count", rp::CountFamily, std::make_unique<rp::CountWorksheetReport>()},
      {"valuation", rp::ValuationFamily, std::make_unique<rp::ValuationReport>()},
      {"history", rp::HistoryFamily, std::make_unique<rp::HistoryReport>()},
      {"profit", rp::ProfitFamily, std::make_unique<rp::ProfitReport>()},
      {"ticketlist", rp::TicketListFamily, std::make_unique<rp::TicketListReport>()}};
  const fs::path scratch = fs::temp_directory_path() / ("report-pdf-bench-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  std::printf("%-12s %7s %9s %9s %9s %8s %9s %9s %8s\n", "report", "pages", "layout s", "pdf s", "pdf ms/p",
              "pdf MiB", "floor s", "floor ms/p", "floor MiB");
  for (Family& family : families) {
    if (!only.empty() && std::find(only.begin(), only.end(), family.name) == only.end()) continue;
    const rp::ReportFamily& f = family.family();
    std::uint32_t setId = 0;
    plrdata::Access.POLIMITS.Clear();
    plrdata::Access.POLIMITS.SetFileOrder();
    while (plrdata::Access.POLIMITS.TryNext() == data::Status::kOk) {
      if (plrdata::POL.Report.str() == f.key) setId = plrdata::POL.LimitID;
    }
    if (setId == 0) continue;
    TimingOutput out(family.name, floor, keep, scratch);
    report::ScopedReportOutput install(out);
    rp::RunContext ctx;
    ctx.limitId = setId;
    ctx.previewing = false;
    ctx.showProgress = false;
    const auto start = Clock::now();
    rp::RunLimitReport(*family.report, ctx);
    const double layout = std::chrono::duration<double>(out.printedAt - start).count();
    const Figures& r = out.f;
    std::printf("%-12s %7d %9.2f %9.2f %9.3f %8.1f", family.name, r.pages, layout, r.pdf,
                r.pages > 0 ? r.pdf * 1000 / r.pages : 0.0, static_cast<double>(r.bytes) / 1048576.0);
    if (r.floor >= 0) {
      std::printf(" %9.2f %9.3f %8.1f", r.floor, r.pages > 0 ? r.floor * 1000 / r.pages : 0.0,
                  static_cast<double>(r.floorBytes) / 1048576.0);
    }
    if (!r.failure.empty()) std::printf("  FAILED: %s", r.failure.c_str());
    std::printf("\n");
    std::fflush(stdout);
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  data::Company::Close();
  return 0;
}
