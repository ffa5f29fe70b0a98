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

#include "platform/ui/window.h"
#include "plrin/report_frame/report_run.h"

namespace plr::ui {
class Window;
}

namespace plr::in::reports {

void RunSavedLimitsBrowse(const ReportFamily& family);

// A range group of a form: its check box enables the group's controls. An entry's followers (the
// controls named "?Prompt:", "?Lookup:" or "?Calendar:" + the entry's equate without its "?") are
// enabled and disabled with it.
struct RangeGroup {
  const char* check;  // equate of the check box, or of the "All / Range / List" option
  const char* from;
  const char* to;  // "" none
  // An empty To (blank text, number or date 0) takes the From when the focus enters it.
  bool toTakesFrom = true;
  // The "Edit List" button of an "All" (0) / "Range" (1) / "List" (2) option named by `check`:
  // "Range" enables the range, "List" this button, "All" neither. "" for a check box.
  const char* list = "";
  // The range and the button are hidden while they are not in use, rather than disabled: the
  // entries with their prompts, lookup buttons and names ("?Name:" + the entry's equate without its
  // "?") show only for "Range", the button only for "List".
  bool hide = false;
};

// A field whose value is an id of a file: its lookup opens from the button "?Lookup:" + the entry's
// equate without its "?", and from F2 in the entry. The id is checked when the entry is accepted
// (not a fiscal period): a value not on file opens the lookup. An empty value (blank, or 0) passes.
struct LookupField {
  const char* control;  // "?POL:POFrom"
  // "INMASTER", "INLOC", "JCHEADER", "APVENDOR", "ARCUST" (a number, or a text of its digits) or
  // "GLFISCAL" (a period number).
  const char* file;
  // The text beside the entry showing the id's description or name (blank when the id is empty or
  // not on file), refreshed at open, after a check or lookup and when the entry's value changes;
  // "" none.
  const char* name = "";
  // A job entry left blank searches every job (a blank begins every job id); otherwise a blank
  // entry searches nothing.
  bool searchBlank = false;
};

// A form entry (not a record field) whose value the set stores in two 10-character halves: shown
// joined, written back split before every write (OK and Save and Print), blank after Load Defaults.
struct SplitField {
  const char* control;  // "?SerialFrom"
  core::Text<10> plrdata::POLIMITSRecord::*first;
  core::Text<10> plrdata::POLIMITSRecord::*second;
};

// A form entry showing as a number what the set stores as text (the master listing's photograph
// height in POL:EQFrom): read when the window opens (a text that is no number shows 0), written
// back in plain digits before every write (OK and Save and Print), 0 after Load Defaults. A value
// that does not read as a number, or a negative one, is refused with `refusal` when the entry is
// accepted and before a write, and nothing is written.
struct NumberTextField {
  const char* control;  // "?ImageSize"
  core::Text<10> plrdata::POLIMITSRecord::*field;
  const char* refusal;
};

struct LimitsFormLayout {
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
  std::vector<NumberTextField> numbers = {};
  // Controls of the form's body that stay usable in another user's locked set (the rest of the body
  // is disabled).
  std::vector<const char*> keptInLockedSet = {};
};

void RunLimitsForm(const ReportFamily& family, const LimitsFormLayout& layout);

// What a family's form adds to the pattern's form: controls of its own, and list rows it keeps with
// the set. Rows are staged while the form is open and written when the set is (OK, or Save and
// Print); a form that is cancelled writes none.
class LimitsFormExtension {
 public:
  virtual ~LimitsFormExtension() = default;
  // The window is open; `editable` is false for a view and for another user's locked set.
  virtual void Opened(ui::Window& w, bool editable) { (void)w, (void)editable; }
  // A control of the window was accepted; true when the extension took it.
  virtual bool Accepted(ui::Window& w, int control) { return (void)w, (void)control, false; }
  // Load Defaults has replaced the shown values.
  virtual void DefaultsLoaded(ui::Window& w) { (void)w; }
  // The set has been written under `limitId`: the staged rows are written; false with the reason
  // when they could not be (the set itself stays written).
  virtual bool Written(std::uint32_t limitId, std::string* error) { return (void)limitId, (void)error, true; }
  // The window is about to close.
  virtual void Closing(ui::Window& w) { (void)w; }
};

void RunLimitsForm(const ReportFamily& family, const LimitsFormLayout& layout,
                   LimitsFormExtension& extension);

// Registers the pattern's window definitions (plrin/resources/reports.win).
void RegisterReportWindows();

}  // namespace plr::in::reports
