// The windows of the saved-limits report pattern, generic over a ReportFamily:
//
// - RunSavedLimitsBrowse: the family's limit sets (title, owner, modify date), Add / Change /
//   Delete through the family's limits form, Duplicate, Print, Add to Favorite Reports, and the
//   favourite mode (GLOBALREPORTLIMIT names one set; it is read and cleared at opening).
// - RunLimitsForm: the family's limits form over the POLIMITS buffer (request in GLOBALREQUEST),
//   with range groups enabled by their check boxes, an empty To taking its From, Load Defaults,
//   Save and Print, and the lock rule: another user's locked set opens as view plus print (OK closes
//   without writing; Save and Print prints without writing).
//
// Neither rewrites the user's preview option: a print previews when GLO:PRINTPREVIEW says so.
#pragma once

#include "plrin/reports/report_run.h"

namespace plr::in::reports {

void RunSavedLimitsBrowse(const ReportFamily& family);

// A range group of a form: its check box enables the group's controls.
struct RangeGroup {
  const char* check;  // equate of the check box
  const char* from;
  const char* to;     // an empty To takes the From when the focus enters it ("" none)
};

// A field whose value must exist in a file: an unknown value (or F2) opens the file's lookup.
struct LookupField {
  const char* control;   // "?POL:POFrom"
  const char* file;      // "INMASTER" or "INLOC"
};

struct LimitsFormSpec {
  std::vector<RangeGroup> ranges;
  std::vector<const char*> historyFields;
  std::vector<LookupField> lookups;
};

void RunLimitsForm(const ReportFamily& family, const LimitsFormSpec& spec);

// Registers the pattern's window definitions (plrin/resources/reports.win).
void RegisterReportWindows();

}  // namespace plr::in::reports
