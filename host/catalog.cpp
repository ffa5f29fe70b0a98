/*
 * Holds the fixed table of windows and reports that can be opened, grouped under area headings,
 * with the requests each one accepts and the action that starts it. RequestChoices turns an
 * entry's request kind into numbered choices, and ReadableName makes a spaced label from an
 * identifier. The remaining functions look at the company's data: SavedSetsOf reads stored report
 * limits from the open file, while FirstDesign searches the reports folder under the data folder.
 * Apart from the table, which is built once, nothing is kept between calls, so saved sets and
 * designs are read afresh each time.
 */
#include "host/catalog.h"

#include <algorithm>
#include <cctype>

#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "suite/plrdata/files/limits.h"
#include "suite/plrdata/schemas.h"

namespace plr::host {

namespace {
// The table and ProcedureAreas share these headings, so the texts match exactly. A new area needs
// a constant here, its entries in the table and a place in ProcedureAreas.
constexpr const char* kItems = "Items and Locations";
constexpr const char* kTickets = "Pick Tickets";
constexpr const char* kAdjustments = "Adjustments and Counts";
constexpr const char* kStock = "Stock Reports";
constexpr const char* kMovement = "Movement and Sales Reports";
constexpr const char* kListings = "Listings and Designed Reports";

// Short names for the table below, where the values are given by position: an entry that names an
// action must also fill the request place, hence the kNo in the entries that print a saved set.
constexpr Requests kNo = Requests::kNone;
constexpr Requests kList = Requests::kList;
constexpr Requests kForm = Requests::kForm;
constexpr MenuAction kSet = MenuAction::kSavedSet;
}  // namespace

// The pieces join into one string, so each piece but the last must end with its own space.
const char* const kSecondFileSetNote =
    "(second file set): the same window over the second set of ticket files (INTICKB, INTKDETB, "
    "INASHDB). Its pick tickets and adjustments are kept apart from the first set's and posted "
    "from its own lists; batches, items, locations and stock are shared by both.";

// Pairs a request number with the label shown for it. The numbers are not consecutive and 6 means
// looking only in both lists, so callers should use the number of the pair and not its position.
std::vector<std::pair<int, std::string>> RequestChoices(Requests requests) {
  switch (requests) {
    case Requests::kList:
      return {{0, "Work with the list"}, {4, "Choose a record (lookup)"}, {6, "Look only (view)"}};
    case Requests::kForm:
      return {
          {1, "Add a record"}, {2, "Change the record"}, {3, "Delete the record"}, {6, "Look only (view)"}};
    // This case leaves the switch and returns the empty list below, which means there is nothing
    // to choose. Without a default label, a compiler can warn when a new kind is added and not
    // handled here.
    case Requests::kNone:
      break;
  }
  return {};
}

// The table is built on the first call and lives until the program ends, so references to its
// entries stay valid. Entries that stop after the title take the defaults of DocumentedProcedure
// for the rest. The name is not a unique key: PrintItemListFM stands twice, once to run a design
// and once for the designer, so a search by name alone finds only the first. PrintINSerial and
// PrintINSerialJob likewise share the text "IN Serial".
const std::vector<DocumentedProcedure>& DocumentedProcedures() {
  static const std::vector<DocumentedProcedure> procedures = {
      {"BrowseINMaster", kItems, "Item list", kList},
      {"UpdateINMaster", kItems, "Item form", kForm},
      {"BrowseINMasterAlias", kItems, "Item list (second view)", kList},
      {"SearchINMaster", kItems, "Item search", kList},
      {"DuplicateItem", kItems, "Duplicate an item"},
      {"EditINMasterInPlace", kItems, "Item grid (edit in place)", kList},
      {"BrowseINVendor", kItems, "Vendor prices of an item", kList},
      {"UpdateINVendor", kItems, "Vendor price form", kForm},
      {"UpdateINCnvrt", kItems, "Purchase unit form", kForm},
      {"UpdateINAsmbly", kItems, "Component form", kForm},
      {"GetPartsMessage", kItems, "Insert a bundle's parts (question)"},
      {"BuildSourceQ", kItems, "Bundle components (source list)"},
      {"BuildDisplayQ", kItems, "Bundle components (display list)"},
      {"BrowseINLoc", kItems, "Locations", kList},
      {"UpdateINLoc", kItems, "Location form", kForm},
      {"BrowseINBin", kItems, "Areas of a location", kList},
      {"BrowseINBinQ", kItems, "Areas of a location (pick list)", kList},
      {"BrowsePriceLevels", kItems, "Price levels", kList},
      {"TestAdiQueueHandler", kItems, "Item descriptions and UPCs (cell editing)"},
      {"ToggleEasyAutoEntryIN", kItems, "Automatic entry switch"},
      {"PrintINMaster", kItems, "Item listing"},
      {"UpdatePOLimits", kItems, "Saved report limits (view form)", kForm},
      {"ViewSerialHistory", kItems, "Serial number history"},
      {"BrowseINBatch", kTickets, "Pick ticket batches", kList},
      {"BrowseINBatchB", kTickets, "Pick ticket batches (second file set)", kList},
      {"UpdateINBatch", kTickets, "Batch form", kForm},
      {"UpdateINTicket", kTickets, "Pick ticket form", kForm},
      {"UpdateINTickB", kTickets, "Pick ticket form (second file set)", kForm},
      {"UpdateINTkDet", kTickets, "Pick ticket line form", kForm},
      {"UpdateINTkDetB", kTickets, "Pick ticket line form (second file set)", kForm},
      {"UpdateINAsHd", kTickets, "Assembly form", kForm},
      {"UpdateINAsHdB", kTickets, "Assembly form (second file set)", kForm},
      {"UpdateINTkDetA", kTickets, "Assembly component line form", kForm},
      {"UpdateINTkDetBA", kTickets, "Assembly component line form (second file set)", kForm},
      {"PrintPickTicket", kTickets, "Pick ticket print"},
      {"PrintPickTicketB", kTickets, "Pick ticket print (second file set)"},
      {"PrintINTicketProof", kTickets, "Pick ticket proof listing"},
      {"PrintINTicketProofB", kTickets, "Pick ticket proof listing (second file set)"},
      {"BrowseINAdjust", kAdjustments, "Adjustments", kList},
      {"BrowseINAdjustB", kAdjustments, "Adjustments (second file set)", kList},
      {"UpdateINAdjust", kAdjustments, "Adjustment form", kForm},
      {"UpdateINAdjustB", kAdjustments, "Adjustment form (second file set)", kForm},
      {"PrintINAdjustProof", kAdjustments, "Adjustment proof listing"},
      {"PrintINAdjustProofB", kAdjustments, "Adjustment proof listing (second file set)"},
      {"BrowseINCountLimits", kAdjustments, "Count worksheet", kList},
      {"UpdateINCountLimits", kAdjustments, "Count worksheet: limits form", kForm},
      {"PrintINCountWorksheet", kAdjustments, "Count worksheet: print a saved set", kNo, kSet, "IN Count"},
      {"EnterInventoryCount", kAdjustments, "Enter an inventory count"},
      {"EnterInventoryCountB", kAdjustments, "Enter an inventory count (second file set)"},
      {"EditInventoryCount", kAdjustments, "Change a counted quantity"},
      {"ConfirmAdjustmentCreation", kAdjustments, "Confirm adjustment creation"},
      {"EditUnitCost", kAdjustments, "Unit cost of a count line"},
      {"ImportAdjustments", kAdjustments, "Import adjustments"},
      {"UpdateAdjustmentImport", kAdjustments, "Import source form", kForm},
      {"UpdateAdjustmentImportItem", kAdjustments, "Import source: one field of the file"},
      {"BrowseErrQue", kAdjustments, "Import error list"},
      {"BrowseINValuationLimits", kStock, "Inventory valuation report", kList},
      {"UpdateINValuationLimits", kStock, "Inventory valuation report: limits form", kForm},
      {"PrintINValuation", kStock, "Inventory valuation report: print a saved set", kNo, kSet, "IN Value"},
      {"BrowseINStockStatLimits", kStock, "Stock status report", kList},
      {"UpdateINStockStatLimits", kStock, "Stock status report: limits form", kForm},
      {"PrintINStockStatus", kStock, "Stock status report: print a saved set", kNo, kSet, "IN Stock"},
      {"BrowseINSerialLimits", kStock, "Serial number reports", kList},
      {"UpdateINSerialLimits", kStock, "Serial number reports: limits form", kForm},
      {"PrintINSerial", kStock, "Serial number tracking: print a saved set", kNo, kSet, "IN Serial"},
      {"PrintINSerialJob", kStock, "Serialized Items by Job: print a saved set", kNo, kSet, "IN Serial"},
      {"BrowseINRankingLimits", kStock, "Item ranking report", kList},
      {"UpdateINRankingLimits", kStock, "Item ranking report: limits form", kForm},
      {"PrintINRanking", kStock, "Item ranking report: print a saved set", kNo, kSet, "IN Ranking Report"},
      {"BrowseINReorderLimits", kStock, "Reorder report", kList},
      {"UpdateINReorderLimits", kStock, "Reorder report: limits form", kForm},
      {"PrintINReorder", kStock, "Reorder report: print a saved set", kNo, kSet, "IN Reorder"},
      {"BrowseINHistoryLimits", kMovement, "Inventory history listing", kList},
      {"UpdateINHistoryLimits", kMovement, "Inventory history listing: limits form", kForm},
      {"PrintINHistory", kMovement, "Inventory history listing: print a saved set", kNo, kSet,
       "IN History List"},
      {"BrowseINProfitLimits", kMovement, "Profitability report", kList},
      {"UpdateINProfitLimits", kMovement, "Profitability report: limits form", kForm},
      {"PrintINProfit", kMovement, "Profitability report: print a saved set", kNo, kSet,
       "IN Profitability Report"},
      {"BrowseINTicketListLimits", kMovement, "Pick ticket history listing", kList},
      {"UpdateINTicketListLimits", kMovement, "Pick ticket history listing: limits form", kForm},
      {"PrintINTicketList", kMovement, "Pick ticket history listing: print a saved set", kNo, kSet,
       "IN Ticket List"},
      {"BrowseINMasterListLimits", kListings, "Item master listing", kList},
      {"UpdateINMasterListLimits", kListings, "Item master listing: limits form", kForm},
      {"PrintINMasterListing", kListings, "Item master listing: print a saved set", kNo, kSet, "IN Master"},
      {"BrowseINLocListLimits", kListings, "Location listing", kList},
      {"UpdateINLocListLimits", kListings, "Location listing: limits form", kForm},
      {"PrintINLocList", kListings, "Location listing: print a saved set", kNo, kSet, "IN Location"},
      {"BrowseINSalesListLimits", kListings, "Price list by sales level", kList},
      {"UpdateINSalesListLimits", kListings, "Price list by sales level: limits form", kForm},
      {"PrintINSalesList", kListings, "Price list by sales level: print a saved set", kNo, kSet,
       "IN Sales Level List"},
      {"BrowseINPurchaseListLimits", kListings, "Purchase information listing", kList},
      {"UpdateINPurchaseListLimits", kListings, "Purchase information listing: limits form", kForm},
      {"PrintINPurchaseList", kListings, "Purchase information listing: print a saved set", kNo, kSet,
       "IN Purchase List"},
      {"BrowseINPriceListLimits", kListings, "Complete item price list", kList},
      {"UpdateINPriceListLimits", kListings, "Complete item price list: limits form", kForm},
      {"PrintINPriceList", kListings, "Complete item price list: print a saved set", kNo, kSet,
       "IN Price List"},
      {"BrowseBOMLimits", kListings, "Bill of materials", kList},
      {"UpdateBOMLimits", kListings, "Bill of materials: limits form", kForm},
      {"PrintBillOfMaterials", kListings, "Bill of materials: print a saved set", kNo, kSet,
       "IN Bill of Materials"},
      {"GetUserReportTitle", kListings, "Report title"},
      {"SelectCategories", kListings, "Select categories"},
      {"PrintItemListFM", kListings, "User-designed item list", kNo, MenuAction::kDesign},
      {"PrintItemListFM", kListings, "Report designer", kNo, MenuAction::kDesigner},
  };
  return procedures;
}

// The areas come in the order in which they first appear in the table. An area left out here would
// still have entries there, but a caller going through this list would not reach them.
std::vector<std::string> ProcedureAreas() {
  return {kItems, kTickets, kAdjustments, kStock, kMovement, kListings};
}

// Works in two passes: the first puts spaces between the words, the second lowers the words that
// are not runs of capitals. "BrowseINMaster" becomes "Browse IN Master" and then "Browse IN
// master"; "UpdatePOLimits" ends as "Update PO limits".
std::string ReadableName(const std::string& identifier) {
  // Words start at a capital after a small letter or digit, or at the last capital of a run of
  // capitals followed by a small letter ("INMaster" -> "IN Master").
  std::string out;
  for (std::size_t i = 0; i < identifier.size(); ++i) {
    // The character tests are undefined for negative values, and a plain char may be negative, so
    // each character is converted to unsigned first.
    const auto c = static_cast<unsigned char>(identifier[i]);
    if (i > 0 && std::isupper(c)) {
      const auto prev = static_cast<unsigned char>(identifier[i - 1]);
      const bool nextLower =
          i + 1 < identifier.size() && std::islower(static_cast<unsigned char>(identifier[i + 1]));
      // In "INMaster" the N follows a capital but has M after it, so no space is added; the M
      // follows a capital and has a small letter after it, so the space goes before the M. A
      // capital after any other character, such as an underscore, starts no new word.
      if (std::islower(prev) || std::isdigit(prev) || (std::isupper(prev) && nextLower)) out += ' ';
    }
    out += static_cast<char>(c);
  }
  // Words other than the first and runs of capitals are written small.
  std::string result;
  std::size_t start = 0;
  // The last word sets end to the size, so start becomes one more than the size and the loop
  // stops. An empty identifier runs once with an empty word and gives an empty result.
  while (start <= out.size()) {
    std::size_t end = out.find(' ', start);
    if (end == std::string::npos) end = out.size();
    std::string word = out.substr(start, end - start);
    // True when the word has no small letter, so digits and single capitals count as well and keep
    // their form.
    const bool allCaps = std::all_of(word.begin(), word.end(),
                                     [](char ch) { return !std::islower(static_cast<unsigned char>(ch)); });
    // An empty result marks the first word, which keeps its capital.
    if (!result.empty() && !allCaps) word = core::Lower(word);
    if (!result.empty()) result += ' ';
    result += word;
    start = end + 1;
  }
  return result;
}

// Goes through the whole limits file and keeps the records whose report name equals the given
// family. An empty list can mean that no record matched or that the file order could not be set;
// callers cannot tell these apart.
std::vector<SavedSet> SavedSetsOf(const std::string& family) {
  std::vector<SavedSet> out;
  plrdata::POLIMITSRecord set;
  // The manager is bound to this one record, and each successful TryNext replaces its contents, so
  // the values wanted must be taken out before the next turn.
  data::FileManager sets(plrdata::POLIMITSSchema(), set);
  if (sets.SetFileOrder() != data::Status::kOk) return out;
  // Any status other than kOk ends the reading, and the sets gathered up to then are returned.
  while (sets.TryNext() == data::Status::kOk) {
    // Only the stored name goes through Clip; the family is compared as given, so it must already
    // be in clipped form.
    if (core::Clip(set.Report.str()) != family) continue;
    out.push_back({set.LimitID, core::Clip(set.ReportTitle.str()), core::Clip(set.UserID.str())});
  }
  // The stable sort keeps sets with the same title in the order in which the file gave them.
  std::stable_sort(out.begin(), out.end(),
                   [](const SavedSet& a, const SavedSet& b) { return a.title < b.title; });
  return out;
}

// Only puts the path together; the folder is neither created nor checked, so it may not exist.
std::filesystem::path DesignFolder(const std::filesystem::path& dataFolder) {
  return dataFolder / "reports";
}

// Returns the design whose file name sorts first, or an empty path if there is none or the folder
// cannot be opened. A directory lists its entries in no fixed order, so the smallest name is
// tracked over the whole scan instead of taking the first one met. Subfolders are not searched.
std::filesystem::path FirstDesign(const std::filesystem::path& dataFolder) {
  std::filesystem::path first;
  std::error_code ec;
  // The error_code forms report failure without throwing: a missing folder sets ec and the loop
  // body never runs, and a failed step ends the scan with the best name found so far.
  for (std::filesystem::directory_iterator it(DesignFolder(dataFolder), ec), end; !ec && it != end;
       it.increment(ec)) {
    // The extension must match exactly, so "LIST.PRD" is passed over, as is a folder named
    // "old.prd". An error while checking one entry only skips it, since the increment that follows
    // sets ec anew before it is tested.
    if (it->path().extension() != ".prd" || !it->is_regular_file(ec)) continue;
    if (first.empty() || it->path().filename() < first.filename()) first = it->path();
  }
  return first;
}

}  // namespace plr::host
