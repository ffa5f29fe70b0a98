// Page files written again as one PDF by the library's generator, as a report's PDF is written (the
// pages read, decoded and made ahead on threads of their own): for profiling the writer's work a page
// without a report run around it, and for comparing the files of two builds over the same pages
// (report_pdf_bench --keep leaves a report's page files in <family>.pages/).
//
//   pages_pdf_bench <out.pdf> <page file or folder> ... [--rounds N] [--threads N]
//
// A folder stands for its page files (*.plp) in the order of their names. With --rounds the file is
// written N times (each round's file replaces the last); each round prints its time and its
// processor time (every thread's) a page. --threads sets the page threads, short batch or not (the default:
// the generator's, none for a batch of up to shortBatchPages, which the writing thread makes alone).
#include <time.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plrin/pdf/generator.h"

namespace {

namespace fs = std::filesystem;

double ProcessCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: pages_pdf_bench <out.pdf> <page file or folder> ... [--rounds N] [--threads N]\n");
    return 1;
  }
  const fs::path out = argv[1];
  int rounds = 1, threads = 0;
  std::vector<fs::path> pages;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--threads" && i + 1 < argc) {
      threads = std::max(1, std::atoi(argv[++i]));
    } else if (fs::is_directory(a)) {
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(a)) {
        if (entry.path().extension() == ".plp") files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      pages.insert(pages.end(), files.begin(), files.end());
    } else {
      pages.emplace_back(a);
    }
  }
  if (pages.empty()) {
    std::fprintf(stderr, "no page files\n");
    return 1;
  }
  for (int round = 1; round <= rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpu();
    plr::in::pdf::PdfReportGenerator gen;
    gen.Init(false, out.string());
    gen.SetPaper(0, 0, 0, 0);
    if (threads > 0) {
      gen.pageThreads = threads;
      gen.shortBatchPages = 0;
    }
    const auto r = gen.GeneratePDF(pages, false, 0, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ProcessCpu() - cpuStart;
    if (!r.ok()) {
      std::fprintf(stderr, "the PDF was not written: %s\n", r.message.c_str());
      return 2;
    }
    const auto pageCount = static_cast<double>(pages.size());
    std::printf("round %d  %zu pages  %.3f s  %.3f ms a page  cpu %.3f ms a page  %ju KiB\n", round,
                pages.size(), seconds, seconds * 1000 / pageCount, cpu * 1000 / pageCount,
                static_cast<std::uintmax_t>(fs::file_size(out) / 1024));
  }
  return 0;
}
