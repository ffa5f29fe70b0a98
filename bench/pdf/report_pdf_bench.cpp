// Every report of a company to PDF, the way a user makes it: how long the pages take to make, how
// long the library's PDF writer takes to write them on the user's path, beside the floors, and what
// memory the run holds.
//
//   report_pdf_bench <company folder> [family ...] [--direct] [--floor] [--zlib [--libdeflate]] [--keep
//   <folder>]
//                    [--trim]
//
// Each family prints its saved set (the demo company has one per family). Families named run in the
// order named, so that one report can be measured after the others in the same process. By default the report
// is previewed, as a user previews it (the run keeps its export rows for the previewer's Export button): the
// previewer's output here draws the first and the last page as the previewer draws a page, then presses
// "Generate PDF File", which runs the report's own PDF step (the file dialog answered with the bench's file,
// "View PDF?" with No) and so the library's PDF output (WriteReportPdf: the writer with its status window,
// under the Qt renderer, offscreen). --direct prints directly instead (no export rows) and writes the PDF
// from the print.
//
// Floors, each over the same pages: --floor the previous writer (the report renderer on
// QPdfWriter: one file, no chunks, no editing); --zlib the library's own file written again with
// each stream deflated by zlib alone (zlib_floor.h), the least work for the same file; with
// --libdeflate the floor deflates with libdeflate alone, the library's own compressor, instead (its
// figures keep the "zlib" column).
//
// Memory: a sampler reads the process's anonymous memory (RssAnon) every 5 ms; each report's figure
// is its peak above the anonymous memory held once the company is open, with the process's peak
// resident size (VmHWM) so far, and ("made:") its peak while it was made, before its first output. Between
// reports the bench hands nothing back itself: what an earlier report left in the process (caches, freed
// memory not given back) counts in the next one's figure, as it does in the user's process; --trim hands
// freed memory back (malloc_trim) before each report. With --keep the files are left in the folder
// (<family>.pdf, <family>.zlib.pdf, <family>.floor.pdf) for pdftotext and pdftoppm, with the report's page
// files (<family>.pages/), to write them again with another build.
#include <malloc.h>
#include <pthread.h>
#include <time.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/pdf/zlib_floor.h"
#include "platform/data/company.h"
#include "platform/data/db.h"
#include "platform/report/output.h"
#include "platform/report/page_picture.h"
#include "platform/report/render/pdf_file.h"
#include "platform/report/render/render.h"
#include "platform/report/run_folder.h"
#include "platform/ui/environment.h"
#include "platform/ui/prompter.h"
#include "platform/ui/qt/qt_renderer.h"
#include "plrin/report_frame/pdf_output.h"
#include "plrin/report_frame/report_run.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/count_worksheet.h"
#include "plrin/reports/listings.h"
#include "plrin/reports/movement_reports.h"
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

double CpuOf(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A field of /proc/self/status in KiB ("RssAnon:", "VmHWM:").
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::string(field).size();
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
  }
  return 0;
}

// Bytes of the heap in use (allocated and not freed), MiB.
double HeapInUseMiB() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / 1048576.0;
}

// The highest anonymous memory of the process since the last Reset, read every 5 ms.
class AnonSampler {
 public:
  AnonSampler() : thread_([this] { Loop(); }) {}
  ~AnonSampler() {
    stop_ = true;
    thread_.join();
  }
  void Reset() { peak_ = StatusKb("RssAnon:"); }
  // The sampler's own processor time, which the process's includes.
  double Cpu() {
    clockid_t clock{};
    if (pthread_getcpuclockid(thread_.native_handle(), &clock) != 0) return 0;
    return CpuOf(clock);
  }
  long PeakKb() {
    Sample();
    return peak_;
  }

 private:
  void Sample() {
    const long now = StatusKb("RssAnon:");
    long seen = peak_.load();
    while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
    }
  }
  void Loop() {
    while (!stop_) {
      Sample();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::atomic<long> peak_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Figures {
  int pages = 0;
  double pdf = -1, floor = -1, zlib = -1;
  double pdfCpu = -1, zlibCpu = -1;  // processor time: every thread of the process but the sampler
  long long bytes = 0, floorBytes = 0, zlibBytes = 0;
  std::string failure;
};

// The prompter of the user's PDF step: the file dialog answers the bench's file, "View PDF?" No,
// every notice OK (a message other than the expected ones is kept as a failure).
class BenchPrompter : public ui::Prompter {
 public:
  fs::path file;
  std::string unexpected;
  int Message(const ui::MessageRequest& request) override {
    if (request.title == "View PDF?") return 2;
    if (request.title != "PDF" || request.text.rfind("The PDF file was saved as", 0) != 0) {
      unexpected = request.title + ": " + request.text;
    }
    return 1;
  }
  int Popup(const ui::PopupMenu&) override { return 0; }
  std::optional<std::string> FileDialog(const ui::FileDialogRequest&) override { return file.string(); }
  std::optional<core::Date> Calendar(const ui::CalendarRequest&) override { return std::nullopt; }
  std::optional<std::string> ChoosePrinter(const ui::PrinterRequest&) override { return std::nullopt; }
};

// With PLR_PERF_CTL naming perf's control fifo (`perf record -D -1 --control=fifo:<fifo> ...`), perf
// records only the library's PDF writing, or with PLR_PERF_FLOOR set only the zlib floor's.
class PerfRecording {
 public:
  explicit PerfRecording(bool floor) {
    static FILE* const ctl =
        std::getenv("PLR_PERF_CTL") ? std::fopen(std::getenv("PLR_PERF_CTL"), "w") : nullptr;
    // PLR_PERF_SKIP=N leaves the first N recordings out (a process's first report pays its warm-up).
    static int skip = std::getenv("PLR_PERF_SKIP") ? std::atoi(std::getenv("PLR_PERF_SKIP")) : 0;
    if (ctl != nullptr && floor == (std::getenv("PLR_PERF_FLOOR") != nullptr) && skip-- <= 0) ctl_ = ctl;
    Say("enable\n");
  }
  ~PerfRecording() { Say("disable\n"); }
  PerfRecording(const PerfRecording&) = delete;
  PerfRecording& operator=(const PerfRecording&) = delete;

 private:
  // With PLR_PERF_ACK naming the ack fifo (`--control=fifo:<ctl>,<ack>`), each command waits for
  // perf to take it, so that nothing before or after the writer is recorded.
  void Say(const char* what) {
    if (ctl_ == nullptr) return;
    std::fputs(what, ctl_);
    std::fflush(ctl_);
    static FILE* const ack =
        std::getenv("PLR_PERF_ACK") ? std::fopen(std::getenv("PLR_PERF_ACK"), "r") : nullptr;
    char line[16];
    if (ack != nullptr) (void)std::fgets(line, sizeof line, ack);
  }
  FILE* ctl_ = nullptr;
};

class TimingOutput : public report::ReportOutput {
 public:
  TimingOutput(std::string name, bool floor, bool zlib, bool libdeflate, fs::path folder, bool keep,
               BenchPrompter& prompter, AnonSampler& sampler)
      : name_(std::move(name)),
        floor_(floor),
        zlib_(zlib),
        libdeflate_(libdeflate),
        folder_(std::move(folder)),
        keep_(keep),
        prompter_(prompter),
        sampler_(sampler) {}

  // The previewer: the first and the last page drawn as it draws a page, then "Generate PDF File".
  report::PreviewChoice Preview(const report::PreviewRequest& request) override {
    Started();
    for (const fs::path& p : {request.pages.front(), request.pages.back()}) {
      const QImage image = report::RenderPageImage(report::ReadPageFile(p), 96);
      if (image.isNull()) f.failure = "a page could not be drawn";
    }
    prompter_.file = folder_ / (name_ + ".pdf");
    if (request.act) request.act(report::PreviewAction::kPdf);
    if (f.pdf < 0 && f.failure.empty()) f.failure = "no PDF was written: " + prompter_.unexpected;
    return {};
  }
  // A direct print: the PDF written from the pages printed.
  report::OutputResult Print(const report::PrintJob& job) override {
    Started();
    return WritePdf(job.pages, folder_ / (name_ + ".pdf"), job.title);
  }
  report::OutputResult WritePdf(const core::PageList& pages, const fs::path& out,
                                const std::string&) override {
    f.pages = static_cast<int>(pages.size());
    if (keep_) {
      const fs::path kept = folder_ / (name_ + ".pages");
      fs::create_directories(kept);
      // The page files (a long run's packed pages live in its pack, which goes with the run).
      std::error_code ec;
      for (const fs::path& p : pages) {
        if (fs::is_regular_file(p, ec))
          fs::copy_file(p, kept / p.filename(), fs::copy_options::overwrite_existing);
      }
    }
    {
      const auto start = Clock::now();
      const double cpuStart = CpuOf(CLOCK_PROCESS_CPUTIME_ID) - sampler_.Cpu();
      PerfRecording recording(false);
      const report::OutputResult r = in::reports::WriteReportPdf(pages, out);
      f.pdf = Since(start);
      f.pdfCpu = CpuOf(CLOCK_PROCESS_CPUTIME_ID) - sampler_.Cpu() - cpuStart;
      if (!r) f.failure = r.message;
      std::error_code ec;
      f.bytes = static_cast<long long>(fs::file_size(out, ec));
    }
    if (zlib_ && f.failure.empty()) {
      const fs::path zlibOut = folder_ / (name_ + ".zlib.pdf");
      bench::ZlibFloorRun z;
      {
        PerfRecording recording(true);
        z = bench::WriteAgainWithZlib(out, zlibOut, report::PdfFile::kDefaultLevel, libdeflate_);
      }
      f.zlib = z.seconds;
      f.zlibCpu = z.cpuSeconds;
      f.zlibBytes = z.bytes;
      std::error_code ec;
      if (!keep_) fs::remove(zlibOut, ec);
    }
    if (floor_) {
      const fs::path floorOut = folder_ / (name_ + ".floor.pdf");
      const auto start = Clock::now();
      report::WritePdf(pages, floorOut);
      f.floor = Since(start);
      std::error_code ec;
      f.floorBytes = static_cast<long long>(fs::file_size(floorOut, ec));
      if (!keep_) fs::remove(floorOut, ec);
    }
    if (!keep_) {
      std::error_code ec;
      fs::remove(out, ec);
    }
    return f.failure.empty() ? report::OutputResult::Ok() : report::OutputResult::Failed(f.failure);
  }
  report::OutputResult Email(const report::MailJob&) override {
    return report::OutputResult::Failed("no mail");
  }
  report::OutputResult Export(const std::vector<std::string>&) override { return report::OutputResult::Ok(); }
  report::OutputResult Open(const fs::path&) override { return report::OutputResult::Ok(); }

  Figures f;
  Clock::time_point outputAt;
  long layoutPeakKb = 0;
  bool started = false;

 private:
  void Started() {
    if (!started) {
      outputAt = Clock::now();
      // The peak while the report was made, before any output (the page list, the PDF's pages).
      layoutPeakKb = sampler_.PeakKb();
    }
    started = true;
  }
  std::string name_;
  bool floor_, zlib_, libdeflate_;
  fs::path folder_;
  bool keep_;
  BenchPrompter& prompter_;
  AnonSampler& sampler_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(
        stderr,
        "usage: report_pdf_bench <company folder> [family ...] [--direct] [--floor] [--zlib [--libdeflate]] "
        "[--keep <folder>] [--trim]\n");
    return 2;
  }
  const fs::path folder = argv[1];
  std::vector<std::string> only;
  bool floor = false, zlib = false, libdeflate = false, direct = false, trim = false;
  fs::path keep;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--trim") {
      trim = true;
    } else if (a == "--floor") {
      floor = true;
    } else if (a == "--zlib") {
      zlib = true;
    } else if (a == "--libdeflate") {
      libdeflate = true;
    } else if (a == "--direct") {
      direct = true;
    } else if (a == "--keep" && i + 1 < argc) {
      keep = argv[++i];
      fs::create_directories(keep);
    } else {
      only.push_back(a);
    }
  }
  // The user's services: the Qt renderer shows the PDF writer's status window (offscreen).
  ui::BasicEnvironment environment;
  ui::qt::QtHost host;
  BenchPrompter prompter;
  ui::SetServices({&environment, &prompter, &host});

  AnonSampler sampler;
  plrdata::RegisterAllFiles();
  const auto opening = Clock::now();
  const data::Status opened = data::Company::Open(folder, {.create = false});
  std::printf("company opened in %.1f ms (%s)\n", Since(opening) * 1000, folder.c_str());
  if (opened != data::Status::kOk) {
    std::fprintf(stderr, "cannot open %s: %s\n", folder.c_str(), data::LastError().Description().c_str());
    return 1;
  }
  // The open's check of every page runs on a thread of its own; its processor time is the open's, and
  // a report measured while it runs would be charged with it (the first report most of all).
  data::db::AwaitCheck();
  std::printf("the open's check of the file ended %.1f ms after the open\n", Since(opening) * 1000);
  plrdata::USERID = "ADM";
  malloc_trim(0);
  const long openAnonKb = StatusKb("RssAnon:");
  const double openHeap = HeapInUseMiB();
  std::printf("anonymous memory with the company open: %.1f MiB; %s%s\n",
              static_cast<double>(openAnonKb) / 1024.0,
              direct ? "printed directly, PDF from the print" : "previewed, PDF from the previewer",
              libdeflate ? "; the zlib columns' floor deflates with libdeflate" : "");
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
  std::printf("%-12s %7s %8s %8s %8s %7s %8s %8s %8s %8s %8s %8s\n", "report", "pages", "layout s", "pdf s",
              "pdf ms/p", "pdf MiB", "anon+MiB", "HWM MiB", "qpdfw s", "qpdfw ms/p", "zlib s", "zlib ms/p");
  // The families named run in the order named (a name twice runs twice); none named: all in order.
  std::vector<Family*> order;
  for (Family& family : families) {
    if (only.empty()) order.push_back(&family);
  }
  for (const std::string& name : only) {
    for (Family& family : families) {
      if (name == family.name) order.push_back(&family);
    }
  }
  for (Family* runFamily : order) {
    Family& family = *runFamily;
    const rp::ReportFamily& f = family.family();
    std::uint32_t setId = 0;
    plrdata::Access.POLIMITS.Clear();
    plrdata::Access.POLIMITS.SetFileOrder();
    while (plrdata::Access.POLIMITS.TryNext() == data::Status::kOk) {
      if (plrdata::POL.Report.str() == f.key) setId = plrdata::POL.LimitID;
    }
    if (setId == 0) continue;
    if (trim) malloc_trim(0);
    // What the reports before this one left: anonymous memory and heap in use above the open company's.
    const double heldAnon = static_cast<double>(StatusKb("RssAnon:") - openAnonKb) / 1024.0;
    const double heldHeap = HeapInUseMiB() - openHeap;
    sampler.Reset();
    TimingOutput out(family.name, floor, zlib, libdeflate, keep.empty() ? scratch : keep, !keep.empty(),
                     prompter, sampler);
    report::ScopedReportOutput install(out);
    rp::RunContext ctx;
    ctx.limitId = setId;
    ctx.previewing = !direct;
    // Export rows are kept for the previewer's Export button only, as a user's run keeps them.
    ctx.exportRowsKept = !direct;
    ctx.showProgress = false;
    const auto start = Clock::now();
    rp::RunLimitReport(*family.report, ctx);
    const long peakAnonKb = sampler.PeakKb();
    const double layout = out.started ? std::chrono::duration<double>(out.outputAt - start).count() : 0;
    const Figures& r = out.f;
    auto perPage = [&](double s) { return s >= 0 && r.pages > 0 ? s * 1000 / r.pages : 0.0; };
    std::printf("%-12s %7d %8.2f %8.2f %8.3f %7.1f %8.1f %8.1f", family.name, r.pages, layout, r.pdf,
                perPage(r.pdf), static_cast<double>(r.bytes) / 1048576.0,
                static_cast<double>(peakAnonKb - openAnonKb) / 1024.0,
                static_cast<double>(StatusKb("VmHWM:")) / 1024.0);
    if (r.floor >= 0) {
      std::printf(" %8.2f %8.3f", r.floor, perPage(r.floor));
    } else {
      std::printf(" %8s %8s", "-", "-");
    }
    std::printf(" cpu %8.3f ms/p", perPage(r.pdfCpu));
    if (r.zlib >= 0)
      std::printf(" %8.3f %8.4f  lib/zlib %.2f  cpu zlib %.4f ms/p, lib/zlib %.2f", r.zlib, perPage(r.zlib),
                  r.pdf / r.zlib, perPage(r.zlibCpu), r.pdfCpu / r.zlibCpu);
    std::printf("  held before: anon %.1f MiB, heap %.1f MiB", heldAnon, heldHeap);
    if (out.started)
      std::printf("  made: anon+ %.1f MiB", static_cast<double>(out.layoutPeakKb - openAnonKb) / 1024.0);
    if (!r.failure.empty()) std::printf("  FAILED: %s", r.failure.c_str());
    std::printf("\n");
    std::fflush(stdout);
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  data::Company::Close();
  ui::UninstallServices({&environment, &prompter, &host});
  return 0;
}
