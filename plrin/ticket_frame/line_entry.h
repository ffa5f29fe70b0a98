// What the line forms of the ticket file sets (ticket and component lines, adjustments) share when a
// field is entered: the lookups of its ids and the pattern that keeps a value on file or looks one up.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/window.h"
#include "plrin/domain/items/lookups.h"
#include "plrin/frame/job_search.h"
#include "plrin/ticket_frame/ticket_common.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/lookups_more.h"
#include "suite/siblings/plrgl.h"

namespace plr::in::tickets {

// Opens a lookup in select mode at `field` (copied into the looked-up file's buffer `found`); a
// chosen row's id replaces the field (true).
template <class Field, class Found, class Lookup>
bool LookUpInto(Field& field, Found& found, Lookup lookup) {
  found = field;
  if (!RunLookup(lookup)) return false;
  field = found;
  return true;
}

// An item id as entered becomes the id of the item it names in any case, as the item file holds it
// (domain::FindItemId); it stays as entered when it names none or several (its lookup follows).
template <class F>
void TakeItemIdAsFiled(F& item) {
  if (std::optional<std::string> id = domain::FindItemId(item.str())) item = *id;
}

template <class F>
bool LookUpItem(F& item) {
  return LookUpInto(item, plrdata::INM.ItemID, "BrowseINMaster");
}
template <class F>
bool LookUpLocation(F& location) {
  return LookUpInto(location, plrdata::INL.LocationID, "BrowseINLoc");
}
// The areas of `location`; the second form shows the quantity of `item` in each area.
template <class L, class B>
bool LookUpArea(const L& location, B& bin) {
  plrdata::JOBFIELD = location;
  return LookUpInto(bin, plrdata::INBN.BinID, "BrowseINBin");
}
template <class L, class B>
bool LookUpAreaWithStock(const L& location, B& bin, const std::string& item) {
  plrdata::JOBFIELD = location;
  plrdata::REPORTFILTER = item;
  return LookUpInto(bin, plrdata::INBN.BinID, "BrowseINBinQ");
}
template <class F>
bool LookUpJob(F& job) {
  return LookUpInto(job, plrdata::JCH.JobID, &siblings::BROWSEJCHEADER);
}
template <class F>
bool LookUpEquipment(F& equipment) {
  return LookUpInto(equipment, plrdata::EQH.EquipmentID, &siblings::BROWSEEQHEADER);
}
template <class F>
bool LookUpAccount(F& account) {
  return LookUpInto(account, plrdata::GLM.Account, &siblings::BROWSEGLMASTER);
}
// The budget lines of `job`.
template <class J, class F>
bool LookUpCostCode(const J& job, F& code) {
  plrdata::JOBFIELD = job;
  return LookUpInto(code, plrdata::JCC.CostCode, &siblings::BROWSEJCCOST);
}
// The cost categories of `equipment`.
template <class E, class F>
bool LookUpCostCategory(const E& equipment, F& category) {
  plrdata::EQUIPFIELD = equipment;
  return LookUpInto(category, plrdata::EQC.CostCategory, &siblings::BROWSEEQCOST);
}

// The entry of a looked-up field: a value that passes (blank or on file) is kept; another opens the
// lookup, whose choice replaces it; a cancelled lookup puts the focus back on the field (false).
template <class L>
bool KeepOrLookUp(ui::Window& w, int control, bool passes, L&& lookup) {
  if (passes) return true;
  if (lookup()) {
    w.Display();
    return true;
  }
  w.Select(control);
  return false;
}

// An id a form's OK checks against its file: the entry, what the id names ("Location") and whether
// it passes (blank ids pass unless the form requires them elsewhere).
struct OnFileCheck {
  int control = 0;
  std::string_view what;
  std::string value;
  bool onFile = true;
};
// OK's check of the ids a form was given: the first one not on file is named in "<what> <id> is not
// on file." titled "Not On File" and gets the focus (false); true when every id passes. The field
// lookups do not run in OK's final pass, so this keeps a value the user left after a cancelled
// lookup from being stored.
bool AllOnFile(ui::Window& w, std::initializer_list<OnFileCheck> checks);

// A cost code entered on a job line: the short form is completed (`appended` after exactly
// COSTCODELEN characters, see domain::CompleteCostCode); a code the job has no budget line for
// opens the job's cost code lookup (cancelled: focus back, false); an inactive budget line is
// refused with "Cannot Select Inactive Cost Code", the code cleared and focused (false); otherwise
// the change order follows the cost code (true).
bool TakeCostCode(ui::Window& w, int control, domain::TicketLine& line, char appended,
                  std::string& changeOrderDesc);
// "Cost Code <code> - <description>|has been marked inactive." titled "Cannot Select Inactive Cost
// Code" when the job's budget line for the code is inactive (true).
bool RefuseInactiveCostCode(const domain::TicketLine& line);
// The description of a job line's budget line ("" when none).
std::string CostCodeDescription(const domain::TicketLine& line);

// --- job search by name and change orders (ticket and adjustment lines; the limits forms too) ---

// The job search by name of a job entry is the frame's (plrin/frame/job_search.h), shared with the
// limits forms; the line forms name it as before.
using in::SearchJobByName;

// "Please select a job before entering a change order." titled "No Job Selected".
void NoJobSelected();

// The change order of a job line shown: `description` takes the change order's text; a blank
// number takes the change order's; the line's cost code takes the change order's (true when it
// changed, so that the cost code is handled again).
bool ShowLineChangeOrder(domain::TicketLine& line, std::string& description);

// A change order number typed on a job line: blank clears the change order; without a job "No Job
// Selected" (kNoJob); with a blank cost code the lookup is to open (kLookup); otherwise the job's
// change order of that number for the line's cost code is taken (kFound, shown) or "Not Found" is
// shown and the change order cleared (kNotFound).
enum class ChangeOrderTyped { kCleared, kNoJob, kLookup, kNotFound, kFound };
ChangeOrderTyped TakeTypedChangeOrder(domain::TicketLine& line, std::string& description);

// The change order of a job line shown again: when it gives the line its own cost code, that cost
// code is handled as entered (TakeCostCode: completion, budget line, inactive check), the change
// order going on with it, while the user works (`entering`); in OK's final pass the code is only
// taken. False when the cost code was refused (the focus is on it).
bool ShowChangeOrderAgain(ui::Window& w, int costCodeControl, domain::TicketLine& line, char appended,
                          std::string& description, bool entering);

// A cost code accepted on a job line: the change order just chosen through the change-order lookup
// (its line id left in TEST, which is cleared) is kept without its number; otherwise the change
// order is cleared. The change order is then shown.
void FollowCostCodeChangeOrder(domain::TicketLine& line, std::string& description);

// The change-order lookup of a job line: without a job "No Job Selected" (false); otherwise
// LOOKUPCHANGEORDER at the line's change order; a chosen line sets the change-order line id, the
// number and the cost code and is shown (true).
bool LookUpChangeOrder(domain::TicketLine& line, std::string& description);

}  // namespace plr::in::tickets
