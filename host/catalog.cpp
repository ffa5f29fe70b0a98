#include "host/catalog.h"

namespace plr::host {

namespace {
constexpr const char* kItems = "Item Master";
constexpr const char* kTickets = "Pick Tickets";
constexpr const char* kAdjustments = "Adjustments and Counts";
constexpr const char* kStock = "Stock Reports";
constexpr const char* kMovement = "Movement and Sales Reports";
constexpr const char* kListings = "Listings and Bill of Materials";
}  // namespace

const std::vector<DocumentedProcedure>& DocumentedProcedures() {
  static const std::vector<DocumentedProcedure> procedures = {
      {"BrowseINMaster", kItems},
      {"UpdateINMaster", kItems},
      {"BrowseINMasterAlias", kItems},
      {"SearchINMaster", kItems},
      {"DuplicateItem", kItems},
      {"EditINMasterInPlace", kItems},
      {"BrowseINVendor", kItems},
      {"UpdateINVendor", kItems},
      {"UpdateINCnvrt", kItems},
      {"UpdateINAsmbly", kItems},
      {"GetPartsMessage", kItems},
      {"BuildSourceQ", kItems},
      {"BuildDisplayQ", kItems},
      {"BrowseINLoc", kItems},
      {"UpdateINLoc", kItems},
      {"BrowseINBin", kItems},
      {"BrowseINBinQ", kItems},
      {"BrowsePriceLevels", kItems},
      {"TestAdiQueueHandler", kItems},
      {"ToggleEasyAutoEntryIN", kItems},
      {"PrintINMaster", kItems},
      {"UpdatePOLimits", kItems},
      {"ViewSerialHistory", kItems},
      {"BrowseINBatch", kTickets},
      {"BrowseINBatchB", kTickets},
      {"PrintINTicketProof", kTickets},
      {"PrintINTicketProofB", kTickets},
      {"BrowseINAdjust", kAdjustments},
      {"BrowseINAdjustB", kAdjustments},
      {"UpdateINAdjust", kAdjustments},
      {"UpdateINAdjustB", kAdjustments},
      {"PrintINAdjustProof", kAdjustments},
      {"PrintINAdjustProofB", kAdjustments},
      {"BrowseINCountLimits", kAdjustments},
      {"EnterInventoryCount", kAdjustments},
      {"EnterInventoryCountB", kAdjustments},
      {"ConfirmAdjustmentCreation", kAdjustments},
      {"EditUnitCost", kAdjustments},
      {"ImportAdjustments", kAdjustments},
      {"BrowseINValuationLimits", kStock},
      {"BrowseINStockStatLimits", kStock},
      {"BrowseINSerialLimits", kStock},
      {"BrowseINRankingLimits", kStock},
      {"BrowseINReorderLimits", kStock},
      {"PrintINRanking", kStock},
      {"BrowseINHistoryLimits", kMovement},
      {"BrowseINProfitLimits", kMovement},
      {"BrowseINTicketListLimits", kMovement},
      {"PrintINHistory", kMovement},
      {"PrintINTicketList", kMovement},
      {"BrowseINMasterListLimits", kListings},
      {"BrowseINLocListLimits", kListings},
      {"BrowseINSalesListLimits", kListings},
      {"BrowseINPurchaseListLimits", kListings},
      {"BrowseINPriceListLimits", kListings},
      {"BrowseBOMLimits", kListings},
      {"PrintBillOfMaterials", kListings},
      {"GetUserReportTitle", kListings},
      {"SelectCategories", kListings},
      {"PrintItemListFM", kListings},
  };
  return procedures;
}

std::vector<std::string> ProcedureAreas() {
  return {kItems, kTickets, kAdjustments, kStock, kMovement, kListings};
}

}  // namespace plr::host
