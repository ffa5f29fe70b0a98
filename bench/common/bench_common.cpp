/*
 * Gives the benchmarks their clocks, their command line values, their test companies and the text
 * of their results. A company is filled by setting record buffers and calling Insert on the file
 * managers tied to them, with InBatches grouping the rows into transactions. OpenKeptCompany
 * generates only when its marker file is absent, and ScratchCompany ties an open company to an
 * object's lifetime. Wall and processor times gathered per round end in PrintSummary, which builds
 * on Median and Range.
 */
#include "bench/common/bench_common.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/schemas.h"

namespace plr::bench {

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double MsSince(Clock::time_point from) {
  return Ms(from, Clock::now());
}

double RssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel reports this line in kB, so dividing by 1024 gives MiB. The prefix is 6
    // characters long, and stod skips the blanks after it and stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Takes a copy because sorting would otherwise disturb the caller's round order, which per-round
// ratios depend on. With an even count the upper middle value is answered: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Seven digits are a minimum width: shorter numbers are padded with zeros, so ids up to 9999999
// sort as text in number order.
std::string ItemId(std::uint32_t n) {
  char id[32];
  std::snprintf(id, sizeof id, "ITEM%07u", n);
  return id;
}

std::filesystem::path FolderArg(int argc, char** argv, int index, const std::string& fallbackName) {
  return argc > index ? std::filesystem::path(argv[index])
                      : std::filesystem::temp_directory_path() / fallbackName;
}

// The fallback applies only when the argument is absent; text that does not start with a number
// makes stoul throw.
std::uint32_t CountArg(int argc, char** argv, int index, std::uint32_t fallback) {
  return argc > index ? static_cast<std::uint32_t>(std::stoul(argv[index])) : fallback;
}

int IntArg(int argc, char** argv, int index, int fallback) {
  return argc > index ? std::stoi(argv[index]) : fallback;
}

KeptCompanyArgs ParseKeptCompanyArgs(int argc, char** argv, const std::string& fallbackFolder,
                                     std::uint32_t first, std::uint32_t second, int rounds) {
  KeptCompanyArgs a;
  a.first = CountArg(argc, argv, 2, first);
  a.second = CountArg(argc, argv, 3, second);
  a.rounds = IntArg(argc, argv, 4, rounds);
  // Both sizes are part of the folder name, so runs of different sizes never reuse each other's
  // company: 1000 and 5 give "1000x5".
  a.company =
      FolderArg(argc, argv, 1, fallbackFolder) / (std::to_string(a.first) + "x" + std::to_string(a.second));
  return a;
}

void Progress(std::uint64_t done, std::uint64_t total, const char* what) {
  std::fprintf(stderr, "\r  generated %llu of %llu %s", static_cast<unsigned long long>(done),
               static_cast<unsigned long long>(total), what);
}

void InBatches(const std::vector<data::FileManager*>& files, std::uint32_t first, std::uint32_t last,
               std::uint32_t batch, const char* what, const std::function<void(std::uint32_t)>& each) {
  // The counter is 64 bits wide so that adding a batch near the top of the 32-bit range cannot
  // wrap and restart the loop. From 1 to 12000 by 5000 the transactions cover 1..5000, 5001..10000
  // and 10001..12000. A batch must be at least 1, or the loop would not advance.
  for (std::uint64_t from = first; from <= last; from += batch) {
    const std::uint64_t to = std::min<std::uint64_t>(from + batch - 1, last);
    data::Transaction tx(files, std::chrono::milliseconds(60000));
    for (std::uint64_t n = from; n <= to; ++n) each(static_cast<std::uint32_t>(n));
    tx.Commit();
    Progress(to, last, what);
  }
}

void GeneratedItem(plrdata::INMASTERRecord& item, std::uint32_t n) {
  // The same buffer serves row after row, so it is cleared first to keep values of the previous
  // item out of this one.
  item = {};
  item.ItemID = ItemId(n);
  item.Description = "Generated item " + std::to_string(n);
  item.Unit = "EA";
  item.Active = 1;
}

// Every value comes from the item and layer numbers, with nothing random, so equal arguments give
// equal values in these fields. The buffers are declared before their managers and therefore
// outlive them.
void GenerateValuationCompany(std::uint32_t items, std::uint32_t layersPerItem) {
  plrdata::INMASTERRecord item;
  plrdata::INPURCHRecord layer;
  plrdata::INITEMRecord stock;
  data::FileManager master(plrdata::INMASTERSchema(), item);
  data::FileManager layers(plrdata::INPURCHSchema(), layer);
  data::FileManager stocks(plrdata::INITEMSchema(), stock);
  InBatches({&master, &layers, &stocks}, 1, items, 5000, "items", [&](std::uint32_t n) {
    GeneratedItem(item, n);
    item.Active = n % 20 == 0 ? 0 : 1;
    item.AverageCost = 1.5 + n % 40;
    item.GLAccount = n % 2 == 0 ? "1200" : "1300";
    item.Category = n % 3 == 0 ? "Wire & Cable" : "Fasteners & Support";
    item.OnOrder = static_cast<int>(n % 500);
    item.StandardCost = 1.25 + n % 100;
    master.Insert();
    for (std::uint32_t l = 0; l < layersPerItem; ++l) {
      layer = {};
      // Comes after the clear, which would otherwise wipe whatever this call puts in the buffer.
      layers.PrimeRecord();
      layer.ItemID = item.ItemID;
      // Quantity is 10..19 and the used part 0..9, so each layer keeps at least 1 open. Item 3,
      // layer 2 gets quantity 15, used 3 and unit cost 1.25 + 1.5 + 0.25 = 3.00.
      layer.Quantity = static_cast<int>(10 + (n + l) % 10);
      layer.QuantityUsed = static_cast<int>((n * 7 + l) % 10);
      layer.UnitCost = 1.25 + (n % 50) * 0.5 + l * 0.125;
      layer.LocationID = "WH";
      layer.BinID = "A1";
      layers.Insert();
    }
    // Item 3 gets a row in WH and another in YARD, each with quantity 4; item 4 gets only WH, with
    // quantity 5.
    for (int s = 0; s < (n % 3 == 0 ? 2 : 1); ++s) {
      stock = {};
      stocks.PrimeRecord();
      stock.ItemID = item.ItemID;
      stock.LocationID = s == 0 ? "WH" : "YARD";
      stock.BinID = "A1";
      stock.Quantity = static_cast<int>(1 + n % 60);
      stocks.Insert();
    }
  });
}

void OpenCompany(const std::filesystem::path& folder) {
  plrdata::RegisterAllFiles();
  std::error_code ec;
  // The error code form does not throw; whether the program goes on is decided by the result of
  // Company::Open alone.
  std::filesystem::create_directories(folder, ec);
  if (data::Company::Open(folder) != data::Status::kOk) {
    std::fprintf(stderr, "cannot open %s: %s\n", folder.c_str(), data::LastError().Message().c_str());
    std::exit(1);
  }
}

void OpenKeptCompany(const std::filesystem::path& folder, const std::string& marker,
                     const std::string& markerText, const std::function<void()>& generate) {
  // Only the marker's existence is tested, its text is not read back. It is written after
  // generating and closing, so a run interrupted earlier leaves no marker and the next one
  // generates again.
  if (!std::filesystem::exists(folder / marker)) {
    OpenCompany(folder);
    const auto start = Clock::now();
    generate();
    std::fprintf(stderr, "\r  generated in %.1f s                              \n", MsSince(start) / 1000);
    data::Company::Close();
    std::ofstream(folder / marker) << markerText << "\n";
  }
  // Reached on both paths, so a newly generated company is also measured after a close and a fresh
  // open.
  OpenCompany(folder);
}

void OpenKeptCompany(const KeptCompanyArgs& args, const std::string& marker,
                     const std::function<void()>& generate) {
  OpenKeptCompany(args.company, marker, std::to_string(args.first) + " " + std::to_string(args.second),
                  generate);
}

// The folder member is constructed before this body runs, so its path is ready to open.
ScratchCompany::ScratchCompany(const std::string& prefix) : folder_(prefix) {
  OpenCompany(folder_.path());
}

// The body runs before the members are destroyed, so the company is closed before its folder goes.
ScratchCompany::~ScratchCompany() {
  data::Company::Close();
}

// Any gain or cost of running second, such as warm caches, thus falls on each side in turn.
void Alternate(int round, const std::function<void()>& a, const std::function<void()>& b) {
  if (round % 2 == 0) {
    a();
    b();
  } else {
    b();
    a();
  }
}

// Counts all threads of the process, so a difference of two readings can exceed the wall time
// between them.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::string Range(const std::vector<double>& values) {
  if (values.empty()) return "-";
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.2f (%.2f .. %.2f)", Median(values), *low, *high);
  return text;
}

// The two ratios can differ. Library times 10, 20, 60 against floor times 10, 5, 20 have medians
// 20 and 10, a ratio of 2, while the rounds give 1, 4 and 3, with median 3.
void PrintSummary(const std::vector<double>& libraryWall, const std::vector<double>& floorWall,
                  const std::vector<double>& libraryCpu, const std::vector<double>& floorCpu) {
  auto ratios = [](const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out;
    // Pairs values by round up to the shorter list. A floor time of zero gives ratio 0 instead of
    // a division by zero, and that 0 still counts in the median and range.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) out.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return out;
  };
  auto ofMedians = [](const std::vector<double>& a, const std::vector<double>& b) {
    return Median(b) > 0 ? Median(a) / Median(b) : 0;
  };
  std::printf("wall ms: library %s, floor %s; ratio of medians %.2fx, per round %s\n",
              Range(libraryWall).c_str(), Range(floorWall).c_str(), ofMedians(libraryWall, floorWall),
              Range(ratios(libraryWall, floorWall)).c_str());
  std::printf("cpu ms:  library %s, floor %s; ratio of medians %.2fx, per round %s\n",
              Range(libraryCpu).c_str(), Range(floorCpu).c_str(), ofMedians(libraryCpu, floorCpu),
              Range(ratios(libraryCpu, floorCpu)).c_str());
}

}  // namespace plr::bench
