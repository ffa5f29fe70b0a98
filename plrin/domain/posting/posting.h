// The posting engine behind plrmisc's POSTINGCONTROL: posts unposted pick tickets of the given
// batches, or the unposted adjustments, of one ticket file set, in one transaction.
//
// For every line: on hand moves at the source and the destination (INITEM and INM:OnHand), the
// line's commitment is released, a removal is valued from the cost layers by the company's costing
// letter ('F' oldest layers first, 'L' newest first; 'S', 'A', 'C' at the item's standard, average
// or last cost, layers used up oldest first; the part no layer covers is valued at 0, as the proof
// listing values it), a serialized line uses exactly its serial's layer, a transfer moves a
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
