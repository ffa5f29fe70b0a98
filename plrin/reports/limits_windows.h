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

#include <functional>
#include <string>

#include "plrin/reports/report_run.h"

namespace plr::ui {
class Window;
}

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
  const char* file;      // "INMASTER", "INLOC" or "JCHEADER"
};

// A form entry (not a record field) whose value the set stores in two 10-character halves: shown
// joined, written back split before every write (OK and Save and Print), blank after Load Defaults.
struct SplitField {
  const char* control;  // "?SerialFrom"
  core::Text<10> plrdata::POLIMITSRecord::*first;
  core::Text<10> plrdata::POLIMITSRecord::*second;
};

struct LimitsFormSpec {
  std::vector<RangeGroup> ranges;
  std::vector<const char*> historyFields;
  std::vector<LookupField> lookups;
  std::vector<SplitField> splits = {};
  // The family's own defaults of a new set and after Load Defaults (besides key and owner).
  std::function<void(plrdata::POLIMITSRecord&)> defaults = {};
  // The family's own steps when the window has opened and when one of its controls is accepted
  // (after the pattern's own handling; the equate of the control).
  std::function<void(ui::Window&)> opened = {};
  std::function<void(ui::Window&, const std::string& equate)> accepted = {};
};

void RunLimitsForm(const ReportFamily& family, const LimitsFormSpec& spec);

// Registers the pattern's window definitions (plrin/resources/reports.win).
void RegisterReportWindows();

}  // namespace plr::in::reports
