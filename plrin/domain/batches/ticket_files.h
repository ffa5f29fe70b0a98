// The two ticket file sets as one value: batch-list operations, deletes, transfers, the proof
// listing and posting take a TicketSet and reach the set's own files and buffers through it, so
// each of them is written once for both sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plrin/domain/tickets/file_set.h"
#include "suite/plrdata/access.h"

namespace plr::in::batches {

// The file set is the domain's value (FirstTicketSet(), SecondTicketSet()).
using TicketSet = domain::TicketFileSet;

// Files, buffers and names of one set. Header and assembly records have one layout in both sets;
// the line records differ in the type of the value per unit, so they are reached through WithLines.
struct TicketFiles {
  data::FileManager& headers;
  plrdata::INTICKETRecord& header;
  data::FileManager& assemblies;
  plrdata::INASHDRecord& assembly;
  const char* headerLabel;    // "INTicket" / "INTickB" (also the notes' owner file name)
  const char* lineLabel;      // "INTkDet" / "INTkDetB"
  const char* assemblyLabel;  // "INAsDet" / "INAsHdB"
};

// The calling thread's files of the set.
TicketFiles Files(const TicketSet& set);

// Calls f(lineFile, lineBuffer) with the calling thread's line file and buffer of the set.
template <class F>
decltype(auto) WithLines(const TicketSet& set, F&& f) {
  if (set.index == 0) return std::forward<F>(f)(plrdata::Access.INTKDET, plrdata::INTD);
  return std::forward<F>(f)(plrdata::Access.INTKDETB, plrdata::INTDB);
}

// Calls each() for every line of a ticket (`key` "KeyTicketID") or of an assembly ("KeyAssemblyID")
// `owner`, in key order, with the line in `line` (a line file and buffer from WithLines).
template <class Line, class F>
void ForEachLine(data::FileManager& lines, Line& line, std::string_view key, std::uint32_t owner, F&& each) {
  lines.Clear();
  if (key == "KeyTicketID") {
    line.TicketID = owner;
  } else {
    line.AssemblyID = owner;
  }
  lines.SetPrefix(key, 1);
  while (lines.TryNext() == data::Status::kOk) each();
}

// Calls each() for every assembly of a ticket, in key order, with the assembly in the set's buffer.
template <class F>
void ForEachAssembly(const TicketFiles& f, std::uint32_t ticketId, F&& each) {
  f.assemblies.Clear();
  f.assembly.TicketID = ticketId;
  f.assemblies.SetPrefix("KeyTicketID", 1);
  while (f.assemblies.TryNext() == data::Status::kOk) each();
}

// The tickets of the set in batch `batchId` that are not posted yet, in key order; at most `most`
// (read through a file manager of its own).
std::vector<std::uint32_t> UnpostedTicketIds(const TicketSet& set, std::uint16_t batchId,
                                             std::size_t most = std::numeric_limits<std::size_t>::max());

// The owner name of a ticket's notes in NOTES ("INTicket" / "INTickB").
inline const char* NotesOwner(const TicketSet& set) {
  return set.index == 0 ? "INTicket" : "INTickB";
}

// A failed step of a multi-record operation: the message shown to the user ("Record Not Found
// Deleting INTkDet"). Thrown inside a transaction so the guard rolls everything back, and caught by
// the function that opened it, which answers an outcome (the error rule, docs/ARCHITECTURE.md).
struct StepFailure : std::runtime_error {
  explicit StepFailure(const std::string& text) : std::runtime_error(text), message(text) {}
  std::string message;  // what() as a string
};
// The message of a failed step: the thread's last error and the action and file named.
std::string FailureText(const std::string& actionAndFile);
// Throws StepFailure with FailureText.
[[noreturn]] void Fail(const std::string& actionAndFile);
// Throws unless `s` is kOk.
void Check(data::Status s, const std::string& actionAndFile);

// Reads ticket `ticketId` into the set's header buffer; throws StepFailure ("... Getting INTicket")
// when it cannot.
void FetchTicket(const TicketFiles& f, std::uint32_t ticketId);

// The outcome of an operation for the window: ok, or the one message that says why not.
struct Outcome {
  bool ok = true;
  std::string message;
  static Outcome Ok() { return {}; }
  static Outcome Error(std::string m) { return {false, std::move(m)}; }
};

}  // namespace plr::in::batches
