// Adjustment speed.
//
//   adjustments_bench [runs]     (default 3; the company is made in a temporary folder and removed)
//
// 1. The preview of an import file of 100,000 lines in which every reason of the checks occurs
//    (goal: under 5 s with every error listed), beside the same parsing and checks with a lookup
//    on file for every question (no remembered answers), in the same run, alternating which side
//    runs first.
// 2. The count list built over 100,000 stock rows (5,000 items in 20 areas), beside the walk that
//    reads each item's stock rows by key, item after item.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "plrin/domain/adjustments/count.h"
#include "plrin/domain/import/import_run.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
namespace pd = plr::plrdata;
namespace domain = plr::in::domain;

namespace {

constexpr int kItems = 5000;
constexpr int kAreas = 20;
constexpr int kLines = 100000;

std::string Item(int n) {
  return "ITEM" + std::to_string(n % kItems);
}
std::string Area(int n) {
  return "B" + std::to_string(n % kAreas);
}

void Build() {
  pd::INMASTERRecord item;
  data::FileManager items(pd::INMASTERSchema(), item);
  pd::INITEMRecord stock;
  data::FileManager stocks(pd::INITEMSchema(), stock);
  pd::INLOCRecord loc;
  data::FileManager locs(pd::INLOCSchema(), loc);
  pd::INBINRecord bin;
  data::FileManager bins(pd::INBINSchema(), bin);
  pd::GLMASTERRecord gl;
  data::FileManager gls(pd::GLMASTERSchema(), gl);
  pd::JCHEADERRecord job;
  data::FileManager jobs(pd::JCHEADERSchema(), job);
  pd::JCCOSTRecord code;
  data::FileManager codes(pd::JCCOSTSchema(), code);
  data::Transaction tx({items, stocks}, std::chrono::milliseconds(60000));
  loc.LocationID = "MAIN";
  (void)locs.Insert();
  for (int a = 0; a < kAreas; ++a) {
    bins.Clear();
    bin.LocationID = "MAIN";
    bin.BinID = Area(a);
    (void)bins.Insert();
  }
  gl.Account = "1200";
  (void)gls.Insert();
  job.JobID = "J1";
  (void)jobs.Insert();
  code.JobID = "J1";
  code.CostCode = "0100L";
  code.RecordID = "J1";
  (void)codes.Insert();
  for (int i = 0; i < kItems; ++i) {
    items.Clear();
    item.ItemID = Item(i);
    item.Description = "Item number " + std::to_string(i);
    item.Location = "MAIN";
    item.Bin = "B0";
    item.AverageCost = 1.25;
    (void)items.Insert();
    for (int a = 0; a < kAreas; ++a) {
      stocks.Clear();
      stock.ItemID = Item(i);
      stock.LocationID = "MAIN";
      stock.BinID = Area(a);
      stock.Quantity = (i + a) % 17;
      (void)stocks.Insert();
    }
  }
  tx.Commit();
}

// One good line and one line per reason, in turn.
void WriteImportFile(const std::filesystem::path& file) {
  const char* kinds[] = {
      "%s,MAIN,B1,5,2.50,1200,,,",          // good addition
      "%s,MAIN,B2,-3,,1200,,,",             // good removal
      ",MAIN,B1,5,2.50,1200,,,",            // Missing Item ID
      "NOPE%s,MAIN,B1,5,2.50,1200,,,",      // not on file
      "%s,WEST,B1,5,2.50,1200,,,",          // location not found
      "%s,MAIN,Z9,5,2.50,1200,,,",          // area not found
      "%s,MAIN,B1,0,2.50,1200,,,",          // Missing Quantity
      "%s,MAIN,B1,5,,1200,,,",              // Missing Unit Value
      "%s,MAIN,B1,5,2.50,,J9,0100,",        // job not found
      "%s,MAIN,B1,5,2.50,,J1,,",            // No Cost Code
      "%s,MAIN,B1,5,2.50,,J1,0200,",        // cost code not found
      "%s,MAIN,B1,5,2.50,9999,,,",          // account not found
      "%s,MAIN,B1,5,2.50,,,,",              // Missing GL Account
      "%s,\"MAIN,B1,5,2.50,1200,,,",        // Unclosed Quote
      "%s,MAIN,B1,5,2.50,1200,,,13/45/24",  // Invalid Date
  };
  std::ofstream out(file);
  out << "Item,Location,Area,Quantity,Value,Account,Job,Cost Code,Date\n";
  char buf[200];
  for (int i = 0; i < kLines; ++i) {
    const char* k = kinds[static_cast<std::size_t>(i) % std::size(kinds)];  // i counts up from 0
    std::snprintf(buf, sizeof buf, k, Item(i).c_str());
    out << buf << '\n';
  }
}

// The baseline's lookups: the same questions, each asked of the file.
class PlainLookups : public domain::ImportLookups {
 public:
  std::optional<Item> FindItem(const std::string& id) override {
    item_.ItemID = id;
    if (items_.TryFetch("KeyItemID") != data::Status::kOk) return std::nullopt;
    return Item{item_.Location.str(), item_.Bin.str(), item_.Description.str(), item_.Serialized != 0};
  }
  bool LocationExists(const std::string& l) override {
    loc_.LocationID = l;
    return locs_.TryFetch("KeyLocationID") == data::Status::kOk;
  }
  bool AreaExists(const std::string& l, const std::string& a) override {
    bin_.LocationID = l;
    bin_.BinID = a;
    return bins_.TryFetch("KeyLocBin") == data::Status::kOk;
  }
  bool JobExists(const std::string& j) override {
    job_.JobID = j;
    return jobs_.TryFetch("KeyJobID") == data::Status::kOk;
  }
  bool CostCodeExists(const std::string& j, const std::string& c) override {
    code_.JobID = j;
    code_.CostCode = c;
    return codes_.TryFetch("KeyJobCodeType") == data::Status::kOk;
  }
  bool EquipmentExists(const std::string&) override { return false; }
  bool CategoryExists(const std::string&, const std::string&) override { return false; }
  bool AccountExists(const std::string& a) override {
    gl_.Account = a;
    return gls_.TryFetch("KeyAccount") == data::Status::kOk;
  }

 private:
  pd::INMASTERRecord item_;
  data::FileManager items_{pd::INMASTERSchema(), item_};
  pd::INLOCRecord loc_;
  data::FileManager locs_{pd::INLOCSchema(), loc_};
  pd::INBINRecord bin_;
  data::FileManager bins_{pd::INBINSchema(), bin_};
  pd::JCHEADERRecord job_;
  data::FileManager jobs_{pd::JCHEADERSchema(), job_};
  pd::JCCOSTRecord code_;
  data::FileManager codes_{pd::JCCOSTSchema(), code_};
  pd::GLMASTERRecord gl_;
  data::FileManager gls_{pd::GLMASTERSchema(), gl_};
};

// The count list's baseline: each item's stock rows read by key, item after item.
std::size_t CountRowsByKey() {
  pd::INMASTERRecord item;
  data::FileManager items(pd::INMASTERSchema(), item);
  pd::INITEMRecord stock;
  data::FileManager stocks(pd::INITEMSchema(), stock);
  std::vector<domain::CountRow> rows;
  if (items.SetFileOrder() != data::Status::kOk) return 0;
  while (items.TryNext() == data::Status::kOk) {
    if (item.Exempt != 0) continue;
    stocks.Clear();
    stock.ItemID = item.ItemID;
    if (stocks.SetPrefix("KeyItemID", 1) != data::Status::kOk) continue;
    while (stocks.TryNext() == data::Status::kOk) {
      domain::CountRow r;
      r.item = item.ItemID.str();
      r.description = item.Description.str();
      r.location = stock.LocationID.str();
      r.bin = stock.BinID.str();
      r.current = stock.Quantity;
      rows.push_back(std::move(r));
    }
  }
  return rows.size();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const bench::ScratchCompany company("plr_adjustments_bench_");
  const std::filesystem::path& dir = company.path();
  auto t0 = bench::Clock::now();
  Build();
  const auto file = dir / "import.csv";
  WriteImportFile(file);
  std::printf("built %d items, %d stock rows and a %d-line import file in %.0f ms\n", kItems, kItems * kAreas,
              kLines, bench::MsSince(t0));

  domain::ImportSource source;
  source.format = domain::ImportFormat::kComma;
  source.dateFormat = "MM/DD/YY";
  source.headerRow = true;
  source.fieldMap = "I00L00A00Q00U00a00j00c00D00";
  std::vector<double> ours, plain, countOurs, countPlain;
  std::size_t good = 0, errors = 0, plainErrors = 0, rows = 0, plainRows = 0;
  for (int r = 0; r < runs; ++r) {
    auto library = [&] {
      auto s = bench::Clock::now();
      bool opened = false;
      domain::ImportPreview p = domain::PreviewImportFile(file, source, opened);
      ours.push_back(bench::MsSince(s));
      good = p.good.size();
      errors = p.errors.size();
    };
    auto baseline = [&] {
      auto s = bench::Clock::now();
      std::ifstream in(file);
      PlainLookups lookups;
      domain::ImportPreview p = domain::PreviewImport(in, source.Layout(), true, lookups);
      plain.push_back(bench::MsSince(s));
      plainErrors = p.errors.size();
    };
    auto countList = [&] {
      auto s = bench::Clock::now();
      rows = domain::BuildCountList(domain::FirstTicketSet()).rows.size();
      countOurs.push_back(bench::MsSince(s));
    };
    auto countBaseline = [&] {
      auto s = bench::Clock::now();
      plainRows = CountRowsByKey();
      countPlain.push_back(bench::MsSince(s));
    };
    bench::Alternate(r, library, baseline);
    bench::Alternate(r, countList, countBaseline);
  }
  std::printf("import preview of %d lines: %zu good, %zu errors listed (baseline %zu)\n", kLines, good,
              errors, plainErrors);
  std::printf("  library (remembered lookups)   median %8.1f ms   goal < 5000 ms\n", bench::Median(ours));
  std::printf("  baseline (lookup per question) median %8.1f ms\n", bench::Median(plain));
  std::printf("count list over %d stock rows: %zu rows (baseline %zu)\n", kItems * kAreas, rows, plainRows);
  std::printf("  library (one pass, grouped)    median %8.1f ms\n", bench::Median(countOurs));
  std::printf("  baseline (rows by key per item) median %8.1f ms\n", bench::Median(countPlain));
  return 0;
}
