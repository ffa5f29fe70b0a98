// Process-wide values of the library: the bundle queues, the tagged assemblies of the ticket form,
// the spelling language and the report flags.
//
// They exist once per process and are used without locks: they assume one open window of each kind.
// The library clears them when it loads and frees them when it unloads.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/colour.h"
#include "platform/core/decimal.h"
#include "platform/core/text.h"
#include "plrin/domain/items/bundle_queues.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

// A queue of the runtime: a row buffer and the rows.
template <class Row>
struct Queue {
  Row Buffer;
  std::vector<Row> Rows;

  // Empties the queue (the buffer stays as it is).
  void Free() { Rows.clear(); }
  std::size_t Records() const { return Rows.size(); }
};

// The rows of the bundle queues (AssemblyQRow, SourceQRow, DisplayQRow) are the item master's.

extern Queue<AssemblyQRow> AssemblyQ;
extern Queue<SourceQRow> SourceQ;
extern Queue<DisplayQRow> DisplayQ;
// TagPtrQueue: the INAH:RecordID of every assembly of the open ticket tagged as filled.
extern plrdata::IdQueue TagPtrQueue;

// Language code given to every window's spell checker.
extern core::Text<5> SpellLanguage;

// Report flags: 1 when the current report is to produce a PDF, and 1 when the PDF is to be opened
// once written.
extern std::uint8_t ReportPdfRequested;
extern std::uint8_t ReportPdfView;

// Clears the queues' rows and row buffers (every colour of the DisplayQ buffer to none).
void ClearGlobalQueues();
// Frees the queues' rows.
void FreeGlobalQueues();

}  // namespace plr::in
