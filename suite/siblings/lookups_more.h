// The job cost (plrjc) and equipment (plreq) lookups that the ticket forms open over the records of
// those modules: jobs, the cost codes of a job, the change order lines of a job, equipment and the
// cost categories of a piece of equipment.
//
// Each is a list with a locator. Called with GLOBALREQUEST 4 it offers Select and opens at the row
// whose key the caller left in the file's record buffer; selecting answers GLOBALRESPONSE 1 with the
// chosen row in that buffer of the calling thread, closing answers 2 (1 when not selecting).
// LOOKUPCHANGEORDER is always a selection and answers through shared values (below).
#pragma once

#include <string_view>

namespace plr::siblings {

// --- plrjc ---
// The jobs (JCHEADER) in job id order; opens at JCH:JobID.
void BROWSEJCHEADER();
// The cost codes (JCCOST) of the job in JOBFIELD, in cost code order; opens at JCC:CostCode.
void BROWSEJCCOST();
// The change order lines (JCCOD) of the change orders (JCCOH) of the job in JOBFIELD. In: TEST = the
// change-order line to open at (0 = none). Out: TEST = the chosen line's id (JCCOD:CODID), JOBFIELD
// = its change order number, REPORTFILTER = its cost code; TEST 0 and JOBFIELD, REPORTFILTER as
// they were when nothing was chosen.
void LOOKUPCHANGEORDER();

// --- plreq ---
// The equipment (EQHEADER) in equipment id order; opens at EQH:EquipmentID.
void BROWSEEQHEADER();
// The cost categories (EQCOST, described from EQCODE) of the equipment in EQUIPFIELD; opens at
// EQC:CostCategory.
void BROWSEEQCOST();

namespace detail {
// The text of lookups_more.win and its registration (once per registry).
std::string_view MoreLookupWindowsText();
void RegisterMoreLookupWindows();
}  // namespace detail

}  // namespace plr::siblings
