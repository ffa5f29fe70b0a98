// The engine behind plrmisc's POSTINGCONTROL: posts unposted pick tickets of the given
// batches, or the unposted adjustments, of one ticket file set, in one transaction.
//
// For every line: on hand moves at the source and the destination (INITEM and INM:OnHand), the
// commitment of a pick ticket line is released on its stock row and its item (through the stock
// service, which moves INM:Committed with INI:Committed), and a removal (pick
// ticket line, adjustment, assembly component, the source of a transfer) is valued and its layers
// used by domain::ValueRemoval, the function the adjustment proof listing values it with; posting has
// no valuation of its own (costing.h gives the rule per costing letter). A serialized item's removal
// must name its serial (MissingSerialMessage otherwise) and never uses a layer another line holds.
//
// Posting never creates or destroys stock value: the open layers change only by what leaves the
// company (a removal gives up the value of the layers it uses) or enters it (an addition's layer
// holds its total value). A transfer moves value: its destination receives the layers its source
// gave up (one per unit cost taken), a serial's layer moves itself with its cost. A built assembly's
// layer holds what its components' layers gave up. What a line books is the costing letter's value
// (under S, A and C the item's cost, so a transfer or build books that, while its layers move at
// their own cost); an addition books its total value (INTD:NetSalesPrice, the figure the proof
// listing shows), a build what its components booked. Stock received gets layers dated with its
// ticket's or adjustment's date (INT:Date; the posting date when it has none), each holding value /
// quantity a unit as near as its REAL holds it. Additions and builds set the item's last cost and
// recompute its average cost over its open layers, unrounded. Each ticket gets a ledger transaction
// (GLTRANS) and its lines carry it with their unit cost and value; tickets are marked posted with
// their fiscal period and each posted batch gets the posting date. Assembly builds are written to the
// ticket as history lines of source "INV" (the components removed and the assembly added). The
// component lines of a pick ticket's bundle headers are removals from their own sources, releasing
// their commitments, booked to the destination the header carries (domain::BundleComponentLine, as
// the proof listing shows them) and written to the ticket as history lines of source "INV"; so are
// the components of a pick ticket line of a bundle (domain::BookBundleLine), which never moves the
// bundle and books their sum. Any
// failure, a failed read included, rolls back everything and is answered in the result's message.
//
// The engine works through file managers and buffers of its own (the calling thread's record
// buffers are left as they were). Each item's row and layers are read once per posting and kept
// current in memory; a line writes its stock row once (on hand and commitment together), each layer
// it uses once and itself once; each item's on hand and costs are written once, at the end.
//
// The engine registers itself with plrmisc when the library loads.
#pragma once

#include <string>

#include "plrin/domain/tickets/ticket_files.h"
#include "suite/siblings/posting.h"

namespace plr::in::posting {

siblings::PostingResult Post(const siblings::PostingRequest& request);

// Why a serialized item's removal that names no serial (a pick ticket line, an assembly or bundle
// component, an adjustment) is refused, as posting says it and the proof listing shows it:
// "Pick a serial number for SAW on ticket 7002 before posting." (a ticket without a number is named
// by its id, an adjustment by its description).
std::string MissingSerialMessage(const std::string& item, const domain::TicketHeader& ticket);

// Why a line of a serialized item is refused, as posting says it and the proof listing shows it; empty
// when it may post. A line must name a serial (MissingSerialMessage), and a serial is one unit: a
// removal or transfer of more than one under one serial number would move units no layer holds.
std::string SerialLineFault(const std::string& item, bool serialized, std::uint32_t serial,
                            const core::Decimal& quantity, const domain::TicketHeader& ticket);
// Whether SerialLineFault refuses the line: what the refusal needs besides the ticket it names, so a
// posting reads the ticket only to name a line it refuses.
bool SerialLineRefused(bool serialized, std::uint32_t serial, const core::Decimal& quantity);

}  // namespace plr::in::posting
