// Bundle explosion speed: BuildSourceQ over a bundle of five levels with 1,000 components (every
// row a distinct item with two vendor prices), once with the component file holding only that bundle
// and once with 20,000 component rows of other bundles beside it (a build reads the whole file).
//
//   items2_bench [runs]      (default 20; the company is made in a temporary folder and removed)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "plrin/items/bundle_explosion.h"

using namespace plr;  // NOLINT(google-build-using-namespace)

namespace {

struct Writer {
  plrdata::INMASTERRecord item;
  data::FileManager items{plrdata::INMASTERSchema(), item};
  plrdata::INASMBLYRecord row;
  data::FileManager rows{plrdata::INASMBLYSchema(), row};
  plrdata::INVENDORRecord vendor;
  data::FileManager vendors{plrdata::INVENDORSchema(), vendor};
  int made = 0;

  void Item(const std::string& id, bool bundle, int n) {
    item = {};
    item.ItemID = id;
    item.Description = (bundle ? "Bundle " : "Part ") + id;
    item.Unit = "EA";
    item.AssemblyType = bundle ? "B" : "N";
    item.DefaultPurchasePrice = bundle ? 0 : 1 + n % 50;
    items.Insert();
    if (!bundle) {
      for (int v = 1; v <= 2; ++v) {
        vendor = {};
        vendor.ItemID = id;
        vendor.VendorID = static_cast<std::uint32_t>(v);
        vendor.Priority = static_cast<std::uint8_t>(3 - v);
        vendor.Price = core::Decimal(n % 97) + core::Decimal::FromString("0.25");
        vendors.Insert();
      }
    }
  }
  void Component(const std::string& parent, const std::string& member, int qty) {
    row = {};
    row.ItemID = parent;
    row.MemberItemID = member;
    row.Quantity = qty;
    row.UnitName = "EA";
    rows.Insert();
    ++made;
  }
  // A bundle at `level` (1 .. 4) with `fan[level]` children; level-4 bundles hold parts.
  void Bundle(const std::string& parent, const std::string& id, int level) {
    static const int fan[] = {0, 3, 4, 5, 7};
    Item(id, true, made);
    Component(parent, id, 1 + level % 2);
    for (int c = 0; c < fan[level]; ++c) {
      const std::string child = id + "." + std::to_string(c);
      if (level < 4) {
        Bundle(id, child, level + 1);
      } else {
        Item(child, false, made);
        Component(id, child, 2);
      }
    }
  }
};

double Run(int runs, std::size_t* nodes) {
  plrdata::INM = {};
  plrdata::INM.ItemID = "ROOT";
  plrdata::INM.AssemblyType = "B";
  plrdata::GLOBALREPORTLIMIT = 1;
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    in::BuildSourceQ();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  *nodes = in::SourceQ.Rows.size();
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const auto dir =
      std::filesystem::temp_directory_path() / ("plr_items2_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  plrdata::RegisterAllFiles();
  if (data::Company::Open(dir) != data::Status::kOk) {
    std::fprintf(stderr, "%s\n", data::LastError().Message().c_str());
    return 1;
  }
  Writer w;
  {
    data::Transaction tx({w.items, w.rows, w.vendors});
    w.Item("ROOT", true, 0);
    // Two bundles of four levels below them (2 + 6 + 24 + 120 bundles, 840 parts at level 5) and
    // eight loose parts: 1,000 component rows.
    w.Bundle("ROOT", "B1", 1);
    w.Bundle("ROOT", "B2", 1);
    for (int p = 0; p < 8; ++p) {
      w.Item("LOOSE." + std::to_string(p), false, p);
      w.Component("ROOT", "LOOSE." + std::to_string(p), 1);
    }
    tx.Commit();
  }
  std::size_t nodes = 0;
  const double alone = Run(runs, &nodes);
  std::printf(
      "5-level bundle, %d component rows, %zu tree nodes: median %.1f ms per BuildSourceQ (%d runs)\n",
      w.made, nodes, alone, runs);
  {
    // Other bundles' rows in the same file: 2,000 bundles of 10 parts each.
    data::Transaction tx({w.items, w.rows, w.vendors});
    for (int b = 0; b < 2000; ++b) {
      const std::string id = "OTHER" + std::to_string(b);
      w.Item(id, true, b);
      for (int p = 0; p < 10; ++p) w.Component(id, "LOOSE." + std::to_string(p % 8), 1);
    }
    tx.Commit();
  }
  const double crowded = Run(runs, &nodes);
  std::printf("same bundle, %d component rows in the file: median %.1f ms per BuildSourceQ\n", w.made,
              crowded);
  data::Company::Close();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
