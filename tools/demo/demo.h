// The demo company generator: a deterministic electrical contractor's company database.
//
// GenerateCompany fills a company data folder with items (wire, conduit, fittings, boxes, devices,
// fixtures, distribution equipment, fasteners, consumables, serialized tools, bundles and
// assemblies), their prices, vendor prices, purchase units and components, warehouses and trucks
// with areas and stock, cost layers and serial numbers, jobs, equipment, ledger accounts, fiscal
// periods, vendors, customers, users, about two years of posted history, a few unposted batches,
// tickets and adjustments, and open purchase orders. The same options always give the same
// database, row for row.
//
// The database is built in a private folder beside the target and moved into place when complete,
// replacing an old one in one rename; the marker file "company.ready" is written last, so a folder
// holding the marker holds a whole company, and one cut off in between is made again by the next run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace plr::demo {

// Name of the marker file written into the folder once the company is complete.
inline constexpr const char* kReadyMarker = "company.ready";
// Name of the file marking a folder whose company the generator makes (written before the switch
// into the folder begins, and kept). A marked folder without the ready marker holds a half-made
// demo company, which a later run makes again without --replace.
inline constexpr const char* kDemoMark = "company.demo";
// The folder of a company's report designs, and the demo's design of the user-designed item list in it.
inline constexpr const char* kReportDesignFolder = "reports";
inline constexpr const char* kItemListDesign = "Items with vendor prices.prd";
// The company id the demo company opens under (the file "company.id" of its folder names it).
inline constexpr const char* kDemoCompanyId = "DEMO";
inline constexpr std::uint64_t kDefaultSeed = 20260101;

enum class DemoSize {
  kSmall,   // a few hundred items: enough to look real in the host
  kLarge,   // 100,000 items and 1,000,000 ticket lines: the benchmarks' company
  kCustom,  // items and ticket lines as given
};

struct DemoOptions {
  DemoSize size = DemoSize::kSmall;
  // kCustom only. Items: 40 to 1,000,000 (none: 300). Ticket lines: every row of the ticket line file
  // (posted history, unposted lines and assembly component lines), 0 to 20,000,000 (none: ten per item).
  std::optional<std::uint32_t> items;
  std::optional<std::uint64_t> ticketLines;
  std::uint64_t seed = kDefaultSeed;
  // Replace a company database already in the folder (otherwise such a folder is refused).
  bool replace = false;
  // Receives progress lines ("Items: 50000 of 100000"); none when empty.
  std::function<void(const std::string&)> progress;
};

// Item and ticket line counts the options stand for.
struct DemoPlan {
  std::uint32_t items = 0;
  std::uint64_t ticketLines = 0;
};
// Throws DemoError when the custom counts are out of range.
DemoPlan PlanFor(const DemoOptions& options);

struct DemoSummary {
  std::filesystem::path folder;              // the company folder
  std::map<std::string, std::int64_t> rows;  // rows written per file ("INMASTER" -> 300)
  double seconds = 0;                        // time taken
};

// A generation that could not be completed; the folder is left as it was.
class DemoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creates the demo company in `folder` (created when missing). Throws DemoError on bad options, a
// folder that cannot be written, a folder that already holds a company (unless options.replace),
// or a failed write; nothing is left behind then. The company that was open before the call (if
// any) is open again afterwards.
DemoSummary GenerateCompany(const std::filesystem::path& folder, const DemoOptions& options);

}  // namespace plr::demo
