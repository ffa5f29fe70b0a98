// The two ticket file sets as values of one type.
//
// Pick tickets live in two parallel sets of files with the same layouts: the first set (INTICKET,
// INTKDET, INASHD) and the second (INTICKB, INTKDETB, INASHDB), whose line file keeps the value
// per unit as a DECIMAL(15,4) instead of a REAL. Every procedure that works on tickets exists once
// per set under two names; each is written once over a TicketFileSet and registered twice.
#pragma once

#include <string_view>

#include "platform/data/schema.h"

namespace plr::in::domain {

enum class UnitCostKind { kReal, kDecimal };

struct TicketFileSet {
  int index = 0;  // 0 first set, 1 second set

  // Files, as messages name them, their schemas and record prefixes.
  std::string_view headerFile;    // "INTicket" / "INTickB"
  std::string_view lineFile;      // "INTkDet" / "INTkDetB"
  std::string_view assemblyFile;  // "INAsHd" / "INAsHdB"
  const data::FileSchema& (*headerSchema)();
  const data::FileSchema& (*lineSchema)();
  const data::FileSchema& (*assemblySchema)();
  std::string_view headerPrefix;    // "INT" / "INTB"
  std::string_view linePrefix;      // "INTD" / "INTDB"
  std::string_view assemblyPrefix;  // "INAH" / "INAHB"
  UnitCostKind unitCost = UnitCostKind::kReal;
  bool lineItemKey = true;  // the line file has a key by item (first set only)

  // Procedures and their window ids.
  std::string_view ticketProcedure;     // "UpdateINTicket" / "UpdateINTickB"
  std::string_view lineProcedure;       // "UpdateINTkDet" / "UpdateINTkDetB"
  std::string_view componentProcedure;  // "UpdateINTkDetA" / "UpdateINTkDetBA"
  std::string_view assemblyProcedure;   // "UpdateINAsHd" / "UpdateINAsHdB"
  std::string_view printProcedure;      // "PrintPickTicket" / "PrintPickTicketB"
  std::string_view batchProcedure;      // "BrowseINBatch" / "BrowseINBatchB"
  std::string_view ticketWindow;        // window ids in the definitions
  std::string_view lineWindow;
  std::string_view componentWindow;
  std::string_view assemblyWindow;
  std::string_view poWindow;

  // Notes of a ticket are filed under this owner name with the ticket id as text.
  std::string_view notesOwner;  // "INTicket" / "INTickB"

  // Behaviour that differs between the sets' forms.
  bool confirmCancel = true;     // the ticket form asks before cancelling when GLO:CONFIRMCANCEL is set
  bool showRecordCount = false;  // the ticket form shows its lists' row counts when GLO:RECORDCOUNTS is set
  bool jobSearchByIdFirst = false;  // a typed job id is matched as an id prefix before the job names
  // A pick ticket's bundle headers (the assemblies listed among its lines, whose components stay):
  // marked by INAH:Bundle in the first set, by INAHB:Filled in the second, whose layout has no
  // bundle mark (a pick ticket never tags its assemblies filled).
  bool bundleByFilled = false;

  // Texts.
  std::string_view activityText;  // user activity log: "IN Pick Tickets"
  std::string_view setName;       // shown in titles where the set matters ("" / " (B)")
};

const TicketFileSet& FirstTicketSet();
const TicketFileSet& SecondTicketSet();
// Both sets, first then second (for checks that cover every unposted line).
inline const TicketFileSet* const* AllTicketSets() {
  static const TicketFileSet* const sets[] = {&FirstTicketSet(), &SecondTicketSet()};
  return sets;
}
inline constexpr int kTicketSetCount = 2;

}  // namespace plr::in::domain
