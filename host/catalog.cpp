#include "host/catalog.h"

#include <algorithm>
#include <cctype>

#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "suite/plrdata/files/limits.h"
#include "suite/plrdata/schemas.h"

namespace plr::host {

namespace {
constexpr const char* kItems = "Items and Locations";
constexpr const char* kTickets = "Pick Tickets";
constexpr const char* kAdjustments = "Adjustments and Counts";
constexpr const char* kStock = "Stock Reports";
constexpr const char* kMovement = "Movement and Sales Reports";
constexpr const char* kListings = "Listings and Designed Reports";

constexpr MenuAction kSet = MenuAction::kSavedSet;
}  // namespace

const std::vector<DocumentedProcedure>& DocumentedProcedures() {
  static const std::vector<DocumentedProcedure> procedures = {
      {"BrowseINMaster", kItems, "Item list"},
      {"UpdateINMaster", kItems, "Item form"},
      {"BrowseINMasterAlias", kItems, "Item list (second view)"},
      {"SearchINMaster", kItems, "Item search"},
      {"DuplicateItem", kItems, "Duplicate an item"},
      {"EditINMasterInPlace", kItems, "Item grid (edit in place)"},
      {"BrowseINVendor", kItems, "Vendor prices of an item"},
      {"UpdateINVendor", kItems, "Vendor price form"},
      {"UpdateINCnvrt", kItems, "Purchase unit form"},
      {"UpdateINAsmbly", kItems, "Component form"},
      {"GetPartsMessage", kItems, "Parts message"},
      {"BuildSourceQ", kItems, "Bundle components (source list)"},
      {"BuildDisplayQ", kItems, "Bundle components (display list)"},
      {"BrowseINLoc", kItems, "Locations"},
      {"UpdateINLoc", kItems, "Location form"},
      {"BrowseINBin", kItems, "Areas of a location"},
      {"BrowseINBinQ", kItems, "Areas of a location (pick list)"},
      {"BrowsePriceLevels", kItems, "Price levels"},
      {"TestAdiQueueHandler", kItems, "Quick entry list"},
      {"ToggleEasyAutoEntryIN", kItems, "Automatic entry switch"},
      {"PrintINMaster", kItems, "Item listing"},
      {"UpdatePOLimits", kItems, "Price level names"},
      {"ViewSerialHistory", kItems, "Serial number history"},
      {"BrowseINBatch", kTickets, "Pick ticket batches"},
      {"BrowseINBatchB", kTickets, "Pick ticket batches (second file set)"},
      {"PrintINTicketProof", kTickets, "Pick ticket proof listing"},
      {"PrintINTicketProofB", kTickets, "Pick ticket proof listing (second file set)"},
      {"BrowseINAdjust", kAdjustments, "Adjustments"},
      {"BrowseINAdjustB", kAdjustments, "Adjustments (second file set)"},
      {"UpdateINAdjust", kAdjustments, "Adjustment form"},
      {"UpdateINAdjustB", kAdjustments, "Adjustment form (second file set)"},
      {"PrintINAdjustProof", kAdjustments, "Adjustment proof listing"},
      {"PrintINAdjustProofB", kAdjustments, "Adjustment proof listing (second file set)"},
      {"BrowseINCountLimits", kAdjustments, "Count worksheet"},
      {"PrintINCountWorksheet", kAdjustments, "Count worksheet: print a saved set", kSet, "IN Count"},
      {"EnterInventoryCount", kAdjustments, "Enter an inventory count"},
      {"EnterInventoryCountB", kAdjustments, "Enter an inventory count (second file set)"},
      {"ConfirmAdjustmentCreation", kAdjustments, "Confirm adjustment creation"},
      {"EditUnitCost", kAdjustments, "Unit cost of a count line"},
      {"ImportAdjustments", kAdjustments, "Import adjustments"},
      {"BrowseINValuationLimits", kStock, "Inventory valuation report"},
      {"PrintINValuation", kStock, "Inventory valuation report: print a saved set", kSet, "IN Value"},
      {"BrowseINStockStatLimits", kStock, "Stock status report"},
      {"PrintINStockStatus", kStock, "Stock status report: print a saved set", kSet, "IN Stock"},
      {"BrowseINSerialLimits", kStock, "Serial number report"},
      {"PrintINSerial", kStock, "Serial number report: print a saved set", kSet, "IN Serial"},
      {"BrowseINRankingLimits", kStock, "Item ranking report"},
      {"PrintINRanking", kStock, "Item ranking report: print a saved set", kSet, "IN Ranking Report"},
      {"BrowseINReorderLimits", kStock, "Reorder report"},
      {"PrintINReorder", kStock, "Reorder report: print a saved set", kSet, "IN Reorder"},
      {"BrowseINHistoryLimits", kMovement, "Inventory history listing"},
      {"PrintINHistory", kMovement, "Inventory history listing: print a saved set", kSet, "IN History List"},
      {"BrowseINProfitLimits", kMovement, "Profitability report"},
      {"PrintINProfit", kMovement, "Profitability report: print a saved set", kSet,
       "IN Profitability Report"},
      {"BrowseINTicketListLimits", kMovement, "Pick ticket history listing"},
      {"PrintINTicketList", kMovement, "Pick ticket history listing: print a saved set", kSet,
       "IN Ticket List"},
      {"BrowseINMasterListLimits", kListings, "Item master listing"},
      {"PrintINMasterListing", kListings, "Item master listing: print a saved set", kSet, "IN Master"},
      {"BrowseINLocListLimits", kListings, "Location listing"},
      {"PrintINLocList", kListings, "Location listing: print a saved set", kSet, "IN Location"},
      {"BrowseINSalesListLimits", kListings, "Price list by sales level"},
      {"PrintINSalesList", kListings, "Price list by sales level: print a saved set", kSet,
       "IN Sales Level List"},
      {"BrowseINPurchaseListLimits", kListings, "Purchase information listing"},
      {"PrintINPurchaseList", kListings, "Purchase information listing: print a saved set", kSet,
       "IN Purchase List"},
      {"BrowseINPriceListLimits", kListings, "Complete item price list"},
      {"PrintINPriceList", kListings, "Complete item price list: print a saved set", kSet, "IN Price List"},
      {"BrowseBOMLimits", kListings, "Bill of materials"},
      {"PrintBillOfMaterials", kListings, "Bill of materials: print a saved set", kSet,
       "IN Bill of Materials"},
      {"GetUserReportTitle", kListings, "Report title"},
      {"SelectCategories", kListings, "Select categories"},
      {"PrintItemListFM", kListings, "User-designed item list", MenuAction::kDesign},
      {"PrintItemListFM", kListings, "Report designer", MenuAction::kDesigner},
  };
  return procedures;
}

std::vector<std::string> ProcedureAreas() {
  return {kItems, kTickets, kAdjustments, kStock, kMovement, kListings};
}

std::string ReadableName(const std::string& identifier) {
  // Words start at a capital after a small letter or digit, or at the last capital of a run of
  // capitals followed by a small letter ("INMaster" -> "IN Master").
  std::string out;
  for (std::size_t i = 0; i < identifier.size(); ++i) {
    const auto c = static_cast<unsigned char>(identifier[i]);
    if (i > 0 && std::isupper(c)) {
      const auto prev = static_cast<unsigned char>(identifier[i - 1]);
      const bool nextLower =
          i + 1 < identifier.size() && std::islower(static_cast<unsigned char>(identifier[i + 1]));
      if (std::islower(prev) || std::isdigit(prev) || (std::isupper(prev) && nextLower)) out += ' ';
    }
    out += static_cast<char>(c);
  }
  // Words other than the first and runs of capitals are written small.
  std::string result;
  std::size_t start = 0;
  while (start <= out.size()) {
    std::size_t end = out.find(' ', start);
    if (end == std::string::npos) end = out.size();
    std::string word = out.substr(start, end - start);
    const bool allCaps = std::all_of(word.begin(), word.end(),
                                     [](char ch) { return !std::islower(static_cast<unsigned char>(ch)); });
    if (!result.empty() && !allCaps) word = core::Lower(word);
    if (!result.empty()) result += ' ';
    result += word;
    start = end + 1;
  }
  return result;
}

std::vector<SavedSet> SavedSetsOf(const std::string& family) {
  std::vector<SavedSet> out;
  plrdata::POLIMITSRecord set;
  data::FileManager sets(plrdata::POLIMITSSchema(), set);
  if (sets.SetFileOrder() != data::Status::kOk) return out;
  while (sets.TryNext() == data::Status::kOk) {
    if (core::Clip(set.Report.str()) != family) continue;
    out.push_back({set.LimitID, core::Clip(set.ReportTitle.str()), core::Clip(set.UserID.str())});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const SavedSet& a, const SavedSet& b) { return a.title < b.title; });
  return out;
}

std::filesystem::path DesignFolder(const std::filesystem::path& dataFolder) {
  return dataFolder / "reports";
}

std::filesystem::path FirstDesign(const std::filesystem::path& dataFolder) {
  std::filesystem::path first;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(DesignFolder(dataFolder), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().extension() != ".prd" || !it->is_regular_file(ec)) continue;
    if (first.empty() || it->path().filename() < first.filename()) first = it->path();
  }
  return first;
}

}  // namespace plr::host
