// Adjustment windows: the adjustment form and list of each ticket file set, count entry, the
// import window with its error list and source forms, and the adjustment proof listing. Each pair
// is built once over a TicketFileSet and registered under both names; every write goes through the
// domain's adjustment, count and import services.
#pragma once

#include <string>

#include "platform/core/datetime.h"
#include "plrin/domain/tickets/file_set.h"

namespace plr::in {

// The values the adjustment list and the form it opens share (one adjustment at a time).
struct AdjustmentChannel {
  std::string transDescription;  // TransDescription
  core::Date transactionDate;    // TransactionDate
  bool insertAnother = false;    // InsertAnother
  std::uint32_t ticketId = 0;    // the header the form works on
};
AdjustmentChannel& Channel();

void UpdateINAdjust();
void UpdateINAdjustB();
void BrowseINAdjust();
void BrowseINAdjustB();
void EnterInventoryCount();
void EnterInventoryCountB();
void EditInventoryCount();
void EditUnitCost();
void ConfirmAdjustmentCreation();
void ImportAdjustments();
void BrowseErrQue();
void UpdateAdjustmentImport();
void UpdateAdjustmentImportItem();
void PrintINAdjustProof();
void PrintINAdjustProofB();

void RunAdjustmentForm(const domain::TicketFileSet& set);
void RunAdjustmentList(const domain::TicketFileSet& set);
void RunCountEntry(const domain::TicketFileSet& set);
// The import into a file set (the lists pass their own).
void RunImport(const domain::TicketFileSet& set);
// The proof listing of a file set on the report frame; `preview` to the screen, else straight to the
// printer. Answers (and leaves in GLOBALRESPONSE) the frame's response.
int PrintAdjustmentProof(const domain::TicketFileSet& set, bool preview);

namespace adjustments {
void RegisterAdjustmentWindows();
}

}  // namespace plr::in
