// What the line forms of the ticket file sets (ticket and component lines, adjustments) share when a
// field is entered: the lookups of its ids and the pattern that keeps a value on file or looks one up.
#pragma once

#include <string>

#include "platform/ui/window.h"
#include "plrin/tickets/ticket_common.h"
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

}  // namespace plr::in::tickets
