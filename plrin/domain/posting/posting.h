// The posting engine behind plrmisc's POSTINGCONTROL: posts unposted pick tickets of the given
// batches, or the unposted adjustments, of one ticket file set, in one transaction.
//
// For every line: on hand moves at the source and the destination (INITEM and INM:OnHand), the
// commitment of a pick ticket line is released (through the stock service), a removal is valued by
// the domain's costing (costing.h: 'F' oldest layers first, 'L' newest first, the part no layer
// covers valued as the proof listings value it; 'S', 'A', 'C' at standard, average or last cost,
// with layers used up oldest first), a serialized line uses exactly its serial's layer, a transfer moves a
// serialized layer and keeps its value, and stock received gets its own layer. Additions set the
// item's last cost and recompute its average cost over its open layers. Each ticket gets a ledger
// transaction (GLTRANS) and its lines carry it with their unit cost and value; tickets are marked
// posted with their fiscal period. Assembly builds are written to the ticket as history lines of
// source "INV" (the components removed and the assembly added). Any failure rolls back everything.
//
// The engine registers itself with plrmisc when the library loads.
#pragma once

#include <cstdint>
#include <functional>

#include "suite/siblings/posting.h"

namespace plr::in::posting {

siblings::PostingResult Post(const siblings::PostingRequest& request);

// Test seam: called after each line is posted, inside the transaction, with the line's detail id;
// throwing batches::StepFailure from it makes the posting fail there. Empty = none.
void SetLineHook(std::function<void(std::uint32_t detailId)> hook);

}  // namespace plr::in::posting
