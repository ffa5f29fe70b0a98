/*
 * Builds the two descriptors that let ticket code written once work on either file set. Each is a
 * function-local static, made on the first call and returned by const reference, so the pointers
 * kept by AllTicketSets stay valid for the life of the program. The designated initializers must
 * follow the order of the fields in TicketFileSet, and a field left out takes its default without
 * an error.
 */
#include "plrin/domain/tickets/file_set.h"

#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;

// The index matches the set's position in AllTicketSets. Schemas are given as function addresses,
// so building the set calls none of them.
const TicketFileSet& FirstTicketSet() {
  static const TicketFileSet set{
      .index = 0,
      .headerFile = "INTicket",
      .lineFile = "INTkDet",
      .assemblyFile = "INAsHd",
      .headerSchema = &pd::INTICKETSchema,
      .lineSchema = &pd::INTKDETSchema,
      .assemblySchema = &pd::INASHDSchema,
      .headerPrefix = "INT",
      .linePrefix = "INTD",
      .assemblyPrefix = "INAH",
      .unitCost = UnitCostKind::kReal,
      .lineItemKey = true,
      .ticketProcedure = "UpdateINTicket",
      .lineProcedure = "UpdateINTkDet",
      .componentProcedure = "UpdateINTkDetA",
      .assemblyProcedure = "UpdateINAsHd",
      .printProcedure = "PrintPickTicket",
      .batchProcedure = "BrowseINBatch",
      .ticketWindow = "TicketForm",
      .lineWindow = "TicketLineForm",
      .componentWindow = "ComponentLineForm",
      .assemblyWindow = "AssemblyForm",
      .poWindow = "PurchaseOrderGeneration",
      .notesOwner = "INTicket",
      .confirmCancel = false,
      .showRecordCount = true,
      .jobSearchByIdFirst = false,
      .bundleByFilled = false,
      .activityText = "IN Pick Tickets",
      .setName = "",
  };
  return set;
}

// Procedure names differ from the first set's, but the window ids are the same, so both sets share
// one group of window definitions. There is no line key by item here, so code that looks up lines
// by item must test lineItemKey first.
const TicketFileSet& SecondTicketSet() {
  static const TicketFileSet set{
      .index = 1,
      .headerFile = "INTickB",
      .lineFile = "INTkDetB",
      .assemblyFile = "INAsHdB",
      .headerSchema = &pd::INTICKBSchema,
      .lineSchema = &pd::INTKDETBSchema,
      .assemblySchema = &pd::INASHDBSchema,
      .headerPrefix = "INTB",
      .linePrefix = "INTDB",
      .assemblyPrefix = "INAHB",
      .unitCost = UnitCostKind::kDecimal,
      .lineItemKey = false,
      .ticketProcedure = "UpdateINTickB",
      .lineProcedure = "UpdateINTkDetB",
      .componentProcedure = "UpdateINTkDetBA",
      .assemblyProcedure = "UpdateINAsHdB",
      .printProcedure = "PrintPickTicketB",
      .batchProcedure = "BrowseINBatchB",
      .ticketWindow = "TicketForm",
      .lineWindow = "TicketLineForm",
      .componentWindow = "ComponentLineForm",
      .assemblyWindow = "AssemblyForm",
      .poWindow = "PurchaseOrderGeneration",
      .notesOwner = "INTickB",
      .confirmCancel = true,
      .showRecordCount = false,
      .jobSearchByIdFirst = true,
      .bundleByFilled = true,
      .activityText = "IN Pick Tickets",
      .setName = "",
  };
  return set;
}

}  // namespace plr::in::domain
