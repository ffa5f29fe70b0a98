// The posting engine behind plrmisc's POSTINGCONTROL: posts unposted pick tickets of the given
// batches, or the unposted adjustments, of one ticket file set, in one transaction.
//
// For every line: on hand moves at the source and the destination (INITEM and INM:OnHand), the
// commitment of a pick ticket line is released on its stock row and its item (through the stock
// service, which moves INM:Committed with INI:Committed), and a removal (pick
// ticket line, adjustment, assembly component, the source of a transfer) is valued and its layers
// used by domain::ValueRemoval, the function the adjustment proof listing values it with; posting has
// no valuation of its own (costing.h gives the rule per costing letter). A transfer of a serial moves
// its layer with its value. Stock received (an addition, the destination of a transfer, a built
// assembly) gets its own layer dated with its ticket's or adjustment's date (INT:Date; the posting
// date when it has none). Additions set the item's last cost and recompute its average cost over its
// open layers. Each ticket gets a ledger transaction (GLTRANS) and its lines carry it with their unit
// cost and value; tickets are marked posted with their fiscal period. Assembly builds are written to
// the ticket as history lines of source "INV" (the components removed and the assembly added). The
// component lines of a pick ticket's bundle headers are removals from their own sources, releasing
// their commitments, booked to the destination the header carries (domain::BundleComponentLine, as
// the proof listing shows them) and written to the ticket as history lines of source "INV". Any
// failure rolls back everything and is answered in the result's message.
//
// The engine works through file managers and buffers of its own (the calling thread's record
// buffers are left as they were). Each item's row and layers are read once per posting and kept
// current in memory; a line writes its stock row once (on hand and commitment together), each layer
// it uses once and itself once; each item's on hand and costs are written once, at the end.
//
// The engine registers itself with plrmisc when the library loads.
#pragma once

#include "suite/siblings/posting.h"

namespace plr::in::posting {

siblings::PostingResult Post(const siblings::PostingRequest& request);

}  // namespace plr::in::posting
