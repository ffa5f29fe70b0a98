// The reference listings of the item master, each a family of the saved-limits report pattern:
// the location listing ("IN Location"), the item master listing ("IN Master"), the price list by
// sales level ("IN Sales Level List"), the complete item price listing ("IN Price List") and the
// purchase information listing ("IN Purchase List").
//
// Shared differences from the bare pattern:
// - a range that is off, or a blank "To", is an open bound: no id drops out for sorting above a run
//   of 'Z's; the limit lines still show what was stored;
// - an item that cannot be read is left out (never printed with another row's data);
// - the families' forms give a new set, and Load Defaults, portrait orientation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plrin/report_frame/report_run.h"
#include "suite/plrdata/files/inventory_items.h"

namespace plr::in::reports {

class ListingReport : public LimitReport {
 public:
  ListingReport();
  const data::FileSchema& CountedFile() const override { return plrdata::INMASTERSchema(); }
  FrameIcons Icons() const override { return kInformingFrame; }
};

class LocationListingReport : public ListingReport {
 public:
  std::string ProcedureName() const override { return "PrintINLocList"; }
  std::string Definition() const override { return "LocationListing"; }
  std::string Title() const override { return "Inventory Location Listing"; }
  std::string MenuPath() const override { return "Inventory > Reports > Inventory Location Listing"; }
  std::string DefaultPdfName() const override { return "Inventory Location Listing.pdf"; }
  void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
};

class MasterListingReport : public ListingReport {
 public:
  std::string ProcedureName() const override { return "PrintINMasterListing"; }
  std::string Definition() const override { return "MasterListing"; }
  std::string Title() const override { return "Inventory Item Master Listing"; }
  std::string MenuPath() const override { return "Inventory > Reports > Item Master Listing"; }
  std::string DefaultPdfName() const override { return "Item Master Listing.pdf"; }
  void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
};

class SalesListReport : public ListingReport {
 public:
  std::string ProcedureName() const override { return "PrintINSalesList"; }
  std::string Definition() const override { return "SalesList"; }
  std::string Title() const override { return "Price by Sales Level"; }
  std::string MenuPath() const override { return "Inventory > Reports > Price by Sales Level"; }
  std::string DefaultPdfName() const override { return "Prices by Sales Level.pdf"; }
  void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
};

class PriceListReport : public ListingReport {
 public:
  std::string ProcedureName() const override { return "PrintINPriceList"; }
  std::string Definition() const override { return "PriceList"; }
  std::string Title() const override { return "Complete Item Price Listing"; }
  std::string MenuPath() const override {
    return "Inventory > Reports > Inventory Complete Item Price Listing";
  }
  std::string DefaultPdfName() const override { return "Item Price Listing.pdf"; }
  void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
};

class PurchaseListReport : public ListingReport {
 public:
  std::string ProcedureName() const override { return "PrintINPurchaseList"; }
  std::string Definition() const override { return "PurchaseList"; }
  std::string Title() const override { return "Purchase Information Listing"; }
  std::string MenuPath() const override { return "Inventory > Reports > Purchase Information Listing"; }
  std::string DefaultPdfName() const override { return "Purchase Information Listing.pdf"; }
  void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
};

// "Skip Items with no Purchase Information" of a purchase listing set: stored in
// POL:PartiallyReconciled by the form (POL:FullyReconciled 1 marks such a set); sets stored before
// kept it in the field shared with "Include Inactive".
bool SkipsItemsWithoutPurchases(const plrdata::POLIMITSRecord& set);
// The photograph height of a master listing set in thousandths of an inch (blank or 0: 1000);
// nullopt for a height that is not a number or is negative.
std::optional<int> PhotographHeight(const plrdata::POLIMITSRecord& set);

const ReportFamily& LocationListingFamily();
const ReportFamily& MasterListingFamily();
const ReportFamily& SalesListFamily();
const ReportFamily& PriceListFamily();
const ReportFamily& PurchaseListFamily();

// Exported procedures.
void BrowseINMasterListLimits();
void BrowseINLocListLimits();
void BrowseINSalesListLimits();
void BrowseINPurchaseListLimits();
void BrowseINPriceListLimits();
void UpdateINMasterListLimits();
void UpdateINLocListLimits();
void UpdateINSalesListLimits();
void UpdateINPurchaseListLimits();
void UpdateINPriceListLimits();
void PrintINMasterListing();
void PrintINLocList();
void PrintINSalesList();
void PrintINPurchaseList();
void PrintINPriceList();

}  // namespace plr::in::reports
