// The bill of materials family (family key "IN Bill of Materials"): the component bill (type '1'),
// the item scope of supply (type '2') and the job scope of supply (type '3') of one saved limit set,
// its limits form, its saved-limits browse, the title prompt and the category picker.
//
// What the report does differently from the bare pattern:
// - the title is asked (GetUserReportTitle) once the type's default title is known; the title and
//   the export heading follow the answer;
// - an item range with a blank end is open (it runs to the end of the item file); the selected
//   items are gathered from the completed range, so every type sees the same items;
// - "Include Inactive" and the category range restrict the reported items as the limit lines say;
// - the item scope of supply rebuilds the item master's bundle tree (SourceQ/DisplayQ) with its
//   expanded flag handed over as a value: GLOBALREPORTLIMIT is never written;
// - quantities are multiplied by prices unrounded, rounded only where they are shown.
#pragma once

#include <cstdint>
#include <string>

#include "plrin/report_frame/report_run.h"
#include "suite/plrdata/files/inventory_items.h"

namespace plr::in::reports {

inline constexpr const char* kBomFamilyKey = "IN Bill of Materials";

// The module's report title: set by PrintBillOfMaterials to the type's default, edited by
// GetUserReportTitle (one per thread). Long enough for the longest default title (the job's).
std::string& BomReportTitle();

class BillOfMaterialsReport : public LimitReport {
 public:
  // `askTitle` false: the default title is printed without asking (background runs, benchmarks).
  explicit BillOfMaterialsReport(bool askTitle = true);
  std::string ProcedureName() const override { return "PrintBillOfMaterials"; }
  std::string Definition() const override { return "BillOfMaterials"; }
  std::string Title() const override { return "Bill of Materials"; }
  std::string MenuPath() const override { return "Inventory > Reports > Bill of Materials"; }
  std::string MenuPathOf(const plrdata::POLIMITSRecord& set) const override;
  std::string DefaultPdfName() const override { return "Bill of Materials.pdf"; }
  const data::FileSchema& CountedFile() const override { return plrdata::INMASTERSchema(); }
  FrameIcons Icons() const override { return kInformingFrame; }
  void ExportHeading(RunContext&, const plrdata::POLIMITSRecord&) override {}
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;

 private:
  bool askTitle_;
};

const ReportFamily& BomFamily();

// Exported procedures.
void PrintBillOfMaterials();
void UpdateBOMLimits();
void BrowseBOMLimits();
void GetUserReportTitle();
void SelectCategories();

// The same run with a per-call preview flag (false prints directly); answers GLOBALRESPONSE.
int PrintBillOfMaterials(bool previewing);

}  // namespace plr::in::reports
