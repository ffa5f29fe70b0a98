// Storing and deleting pick ticket lines, assemblies and tickets, and handing out ticket and
// purchase order numbers.
//
// Each operation is one transaction: the line (or the ticket's rows) and the commitments and
// reservations they carry are written together after the checks, or nothing is written. The stock
// side goes through stock_service.h; every delete path ends in DeleteLine, which releases the
// line's serial reservation and commitment before it deletes the row.
//
// Read-only users are refused here too (kRefused with the read-only text), so no window can write
// past the right by forgetting the check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/data/status.h"
#include "plrin/domain/stock/stock_service.h"
#include "plrin/domain/tickets/ticket_files.h"

namespace plr::in::domain {

struct TicketOutcome {
  enum Kind {
    kOk,
    kRefused,  // a rule refused the action: `message` (and `title`) say why; nothing written
    kBusy,     // the files were held by another user past the timeout: nothing written
    kFailed,   // a read or write failed: nothing written (see `error`)
  };
  Kind kind = kOk;
  std::string title;
  std::string message;
  data::ErrorState error;
  bool ok() const { return kind == kOk; }
};

// Reservation letter of a line: 'A' for an assembly component line, 'T' otherwise.
char LineLetter(const TicketLine& line);
LineHold HoldOf(const TicketLine& line);

// Stores a line from its form's OK. `serialText` is the serial typed or chosen for a serialized
// item (its INSERIAL row is settled and line.SerialID set). The commitment and reservation move from
// what the stored line held (nothing for a new line) to what `line` holds. A serial whose layer
// another line holds refuses with "Serial number ... is already reserved by another line.".
TicketOutcome SaveLine(TicketFiles& files, TicketLine& line, const std::string& serialText = {});

// Releases the line's serial reservation and commitment, then deletes it. A line already gone is
// not an error.
TicketOutcome DeleteLine(TicketFiles& files, std::uint32_t detailId);
// Deletes an assembly header with every component line (through DeleteLine).
TicketOutcome DeleteAssembly(TicketFiles& files, std::uint32_t recordId);
// Removes everything a new ticket wrote before it was cancelled: its lines, its assemblies with their
// component lines, its notes and its header when stored.
TicketOutcome CancelNewTicket(TicketFiles& files, std::uint32_t ticketId);

// Sets an assembly's quantity and gives each component line its new ExtQuantity (Quantity times the
// assembly quantity; the one-unit lines of a serialized component keep 1) with the commitment delta.
TicketOutcome SetAssemblyQuantity(TicketFiles& files, std::uint32_t recordId, const core::Decimal& quantity);
// The extended quantity of a component line for an assembly quantity.
core::Decimal ComponentExtQuantity(const TicketLine& component, const core::Decimal& assemblyQuantity);

// --- numbering (SYSTEMS) ---

// The number a new ticket is offered when automatic numbering is on (nullopt when off).
std::optional<std::uint32_t> ProposedTicketNumber();

struct NumberOutcome {
  std::string number;           // the number the ticket is stored with
  std::optional<std::string> changedFrom;  // set when another user took the proposed number
  bool ok = true;
  data::ErrorState error;
};
// Inside the transaction that stores the ticket: when numbering is automatic and `typed` still is
// the proposal (compared as numbers), the ticket takes the counter's current value and the counter
// advances; a number typed over the proposal stays and the counter does not move.
NumberOutcome AssignTicketNumber(std::uint32_t proposed, const std::string& typed);
// Inside the transaction that stores a purchase order: the next PO number ("" when numbering is not
// automatic), the counter advanced.
NumberOutcome TakePONumber();

// Text of the ticket number change notice: "The automatically assigned Ticket Number will be changed
// |from " + from + " to " + to + "."
std::string TicketNumberChangeText(const std::string& from, const std::string& to);

// Whether the user may write (INREADONLY clear); the refusal outcome otherwise.
std::optional<TicketOutcome> ReadOnlyRefusal();

}  // namespace plr::in::domain
