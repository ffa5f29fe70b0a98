// Storing and deleting pick ticket lines, assemblies and tickets, and handing out ticket and
// purchase order numbers.
//
// Each operation is one transaction: the line (or the ticket's rows) and the commitments and
// reservations they carry are written together after the checks, or nothing is written. The stock
// side goes through stock_service.h; every delete path ends in DeleteLine, which releases the
// line's serial reservation and commitment before it deletes the row.
//
// Read-only users are refused here too (kRefused with the read-only text), so no window can write
// past the right by forgetting the check. Inside its transaction every write refuses a ticket that
// was posted meanwhile ("Ticket 100 was posted by another user; nothing was saved.") and, where the
// form hands over the row as it read it, a row another user changed or deleted since (kStale).
//
// A new ticket's header is stored with its first line or assembly, in that write's transaction and
// with its number, so every stored line has its ticket; Cancel of the new ticket removes it again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/data/status.h"
#include "plrin/domain/stock/stock_service.h"
#include "plrin/domain/tickets/ticket_files.h"

namespace plr::data {
class Transaction;
}

namespace plr::in::domain {

struct TicketOutcome {
  enum Kind {
    kOk,
    kRefused,  // a rule refused the action: `message` (and `title`) say why; nothing written
    kBusy,     // the files were held by another user past the timeout: nothing written
    kFailed,   // a read or write failed: nothing written (see `error`)
    kStale,    // the ticket was posted, or the row changed or went, since the form read it: `message`
               // and `title` say which; nothing written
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

// The ticket a line or assembly form works under, as its ticket form holds it. While the header of a
// new ticket is not stored, the first line or assembly written under it stores it (Status 1), its
// number taken as SaveTicket takes it (AssignTicketNumber with `proposedNumber`).
struct TicketInEntry {
  TicketHeader header;
  std::optional<std::uint32_t> proposedNumber;
};

// What a line's form hands over with the line.
struct LineContext {
  std::string serialText;                    // see SaveLine
  std::optional<TicketLine> asRead;          // a change: the line as the form read it
  const TicketInEntry* ticket = nullptr;     // the ticket being entered (stored with the line when new)
  const AssemblyHeader* assembly = nullptr;  // a component line's assembly as its form holds it (stored
                                             // with the line when not stored yet)
};

// Stores a line from its form's OK. `serialText` is the serial typed or chosen for a serialized
// item (its INSERIAL row is settled and line.SerialID set). The commitment and reservation move from
// what the stored line held (nothing for a new line) to what `line` holds. A serial whose layer
// another line holds refuses with "Serial number ... is already reserved by another line.". A posted
// ticket, or a stored line that differs from `asRead`, refuses (kStale).
TicketOutcome SaveLine(TicketFiles& files, TicketLine& line, const LineContext& context);
TicketOutcome SaveLine(TicketFiles& files, TicketLine& line, const std::string& serialText = {});

// Releases the line's serial reservation and commitment, then deletes it. A line already gone is
// not an error.
TicketOutcome DeleteLine(TicketFiles& files, std::uint32_t detailId);
// Deletes an assembly header with every component line (through DeleteLine).
TicketOutcome DeleteAssembly(TicketFiles& files, std::uint32_t recordId);
// Removes a ticket with everything under it, in one transaction: its lines, its assemblies with
// their component lines (each line's releases first), its notes and its header when stored. Cancel
// of a new ticket and the batch list's delete use it. A posted ticket refuses (kStale).
TicketOutcome RemoveTicket(TicketFiles& files, std::uint32_t ticketId);

// Sets an assembly's quantity and gives each component line its new ExtQuantity (Quantity times the
// assembly quantity, a serialized component's too) with the commitment delta.
TicketOutcome SetAssemblyQuantity(TicketFiles& files, std::uint32_t recordId, const core::Decimal& quantity);
// The extended quantity of a component line for an assembly quantity: its quantity times the
// assembly quantity, to 4 places, whatever the item (a serialized component for three assemblies
// takes three units, which the assembly form refuses for one line).
core::Decimal ComponentExtQuantity(const TicketLine& component, const core::Decimal& assemblyQuantity);

// --- assemblies ---

// Writes the component lines of a new assembly from the item's parts list (INASMBLY): a serialized
// component gets one line of one unit per unit needed (the product truncated), any other one line of
// the part's quantity per unit; each from the component's own default location and area. Lines are
// stored with their commitments. Nothing is written when the assembly already has lines. The
// assembly header as on the form is stored with them when it is not stored yet (and the ticket's
// header, from `ticket`, when that is not stored either).
TicketOutcome GenerateComponents(TicketFiles& files, const AssemblyHeader& header,
                                 const TicketInEntry* ticket = nullptr);

// Stores an assembly header from its form's OK: the built unit's serial (a serialized item) is
// settled first: an INSERIAL row with that text is reused only when no open cost layer carries it
// ("Serial number ... is already in use."), else a row is made; then the header is inserted or
// updated and, when the header's quantity changed (or the header was not stored), every component
// line takes its extended quantity for that quantity, with the commitment moved by the difference. One
// transaction. A posted ticket, or a stored assembly that differs from `asRead`, refuses (kStale).
TicketOutcome SaveAssembly(TicketFiles& files, AssemblyHeader& header, const std::string& serialText,
                           const std::optional<AssemblyHeader>& asRead = std::nullopt,
                           const TicketInEntry* ticket = nullptr);

// --- tickets ---

struct TicketSave {
  TicketHeader header;  // as the form shows it
  bool isNew = false;
  std::optional<std::uint32_t> proposedNumber;  // the automatic number offered when the form opened
  std::vector<std::uint32_t> filledLines;       // DetailIDs tagged filled
  std::vector<std::uint32_t> filledAssemblies;  // assembly RecordIDs tagged filled
  std::optional<TicketHeader> asRead;           // the stored header as the form last read it
};
struct TicketSaved {
  TicketOutcome outcome;
  std::string number;  // the number stored
  std::optional<std::string> numberChangedFrom;
};
// Stores a ticket from its form's OK, after the form's checks, in one transaction: the lines of the
// other kind are removed (kind 'T': the component lines of its assemblies; kind 'A': its plain
// lines) with their releases; the filled tags and the status (3 all filled, 2 some, 1 none) are
// written; a new ticket not stored yet takes its number; the header is inserted or updated. A posted
// ticket, or a stored header that differs from `asRead`, refuses (kStale).
TicketSaved SaveTicket(TicketFiles& files, const TicketSave& save);
// Writes an assembly's expanded flag (the ticket form's tree state), in a transaction of its own.
TicketOutcome SetAssemblyExpanded(TicketFiles& files, std::uint32_t recordId, bool expanded);

// --- company settings and numbering (SYSTEMS) ---

// The company settings the ticket and adjustment line forms follow (the first SYSTEMS row; all off
// when there is none): manual cost of goods sold, change orders and the costing method's letter.
struct LineSettings {
  bool manualCogs = false;
  bool changeOrders = false;
  char costing = ' ';
};
LineSettings ReadLineSettings();

// The number a new ticket is offered when automatic numbering is on (nullopt when off).
std::optional<std::uint32_t> ProposedTicketNumber();

struct NumberOutcome {
  std::string number;                      // the number the ticket is stored with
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

// The refusals of a write under a ticket or adjustment posted meanwhile ("Ticket 100 was posted by
// another user; nothing was saved.") and of a row changed or deleted since its form read it
// (`what`: "line", "ticket", "assembly", "adjustment").
TicketOutcome PostedMeanwhile(const TicketHeader& stored);
TicketOutcome ChangedMeanwhile(std::string_view what, bool deleted);

// Whether the user may write (INREADONLY clear); the refusal outcome otherwise.
std::optional<TicketOutcome> ReadOnlyRefusal();

// A read or write that failed: kFailed with the thread's last error and its message.
TicketOutcome LastErrorOutcome();
// A transaction that did not start: kBusy when its files were held past the timeout, else kFailed;
// the thread's last error and its message.
TicketOutcome NotStarted(const data::Transaction& tx);

}  // namespace plr::in::domain
