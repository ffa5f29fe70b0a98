// Private record buffers and file managers over one ticket file set.
//
// TicketFiles reads and writes the header, line and assembly files of one set through buffers of its
// own, so the calling thread's buffers (what forms show) are never touched. Lines of both sets are
// handled as one type, TicketLine: the first set's layout, whose REAL value per unit also holds every
// DECIMAL(15,4) of the second set exactly (15 significant digits), so a line read and written back
// keeps its value per unit in either set.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/file_manager.h"
#include "plrin/domain/tickets/file_set.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

using TicketLine = plrdata::INTKDETRecord;
using TicketHeader = plrdata::INTICKETRecord;
using AssemblyHeader = plrdata::INASHDRecord;

// Lines of the second set's layout to and from the common line type.
TicketLine FromSecondSet(const plrdata::INTKDETBRecord& line);
plrdata::INTKDETBRecord ToSecondSet(const TicketLine& line);

// Whether an assembly of a pick ticket is a bundle header, as its set marks one.
inline bool IsBundleHeader(const TicketFileSet& set, const AssemblyHeader& a) {
  return (set.bundleByFilled ? a.Filled : a.Bundle) != 0;
}

// What a bundle header's component line books when its pick ticket is posted (and what the proof
// listing shows for it): its extended quantity taken from its own source to the destination the
// header carries. INAH:DetailType "G/L Account", "Job" or "Equipment" gives the kind ("GL Account",
// "Job", "Equipment") with the header's account, job and cost code, or equipment and cost category.
// When the bundle item distributes its components (INM:DistributeComponents), a job component takes
// its own item's default cost code (`ownCostCode`, INM:CostCode) when it has one. Any other kind
// books a plain removal. The line keeps its ids, source and serial.
TicketLine BundleComponentLine(const AssemblyHeader& bundle, const TicketLine& component, bool distribute,
                               const core::Text<14>& ownCostCode);

// The value per unit of a line as a decimal (second set: exact to four places).
core::Decimal LineUnitCost(const TicketFileSet& set, const TicketLine& line);

class TicketFiles {
 public:
  explicit TicketFiles(const TicketFileSet& set);
  TicketFiles(const TicketFiles&) = delete;
  TicketFiles& operator=(const TicketFiles&) = delete;

  const TicketFileSet& Set() const { return *set_; }
  data::FileManager& Headers() { return headers_; }
  data::FileManager& Lines() { return *lines_; }
  data::FileManager& Assemblies() { return assemblies_; }
  TicketHeader& header() { return header_; }
  AssemblyHeader& assembly() { return assembly_; }

  // --- headers and assemblies (read into header() / assembly()) ---
  data::Status FetchHeader(std::uint32_t ticketId);
  data::Status FetchAssembly(std::uint32_t recordId);
  // The walks below answer what they read; `end`, when given, says whether they read to the end
  // (kOk) or stopped on a failed read (its status).
  std::vector<AssemblyHeader> AssembliesOf(std::uint32_t ticketId, data::Status* end = nullptr);

  // --- lines ---
  std::optional<TicketLine> FetchLine(std::uint32_t detailId);
  // Reserves a line id for a new line (drawn when a line form opens, so reservations can name it).
  data::Status PrimeLine(TicketLine& line);
  // Stores a line: inserted when its id names no row yet, else written over the stored row (a failed
  // read of the stored row answers that failure and writes nothing).
  data::Status StoreLine(const TicketLine& line);
  // Inserts a line whose id PrimeLine drew in this transaction (no row can hold it yet).
  data::Status InsertPrimedLine(const TicketLine& line);
  data::Status DeleteLineRow(std::uint32_t detailId);
  std::vector<TicketLine> LinesOfTicket(std::uint32_t ticketId,
                                        data::Status* end = nullptr);  // ticket lines, not components
  std::vector<TicketLine> LinesOfAssembly(std::uint32_t assemblyId, data::Status* end = nullptr);

  // --- many tickets at once (posting) ---
  // A ticket as posting reads it (UnpostedTickets), with its storage row.
  struct PostingTicket {
    std::int64_t row = 0;
    std::uint32_t ticketId = 0;
    core::Date date;
    bool assemblies = false;  // an "assemblies to be created" ticket (INT:Type "A")
  };
  // Appends the unposted tickets of `batch` to `out` in ticket order, with what posting reads of a
  // ticket (its id, date and type) and their rows: one walk of the batch's headers reading those
  // columns. Answers kOk when the walk reached its end. Posting writes them back with
  // UpdatePostedHeader.
  data::Status UnpostedTickets(std::uint16_t batch, std::vector<PostingTicket>& out);
  // Marks a ticket posted in the fiscal period `period` (`periodText`), dated `date` when that is not
  // none (the ticket was read without a date), over the stored row `row` that UnpostedTickets read in
  // this transaction, without reading the row again; its other columns are not written.
  data::Status UpdatePostedHeader(std::int64_t row, std::uint16_t period, const std::string& periodText,
                                  core::Date date);

  // A ticket line as posting reads it (LinesOfTickets), with its storage row.
  struct PostingLine {
    std::int64_t row = 0;
    std::uint32_t ticketId = 0;
    std::uint32_t detailId = 0;
    std::uint32_t serialId = 0;
    core::Text<10> type;
    core::Text<25> item;
    core::Decimal quantity;
    core::Decimal extQuantity;
    core::Text<10> locationFrom;
    core::Text<10> binFrom;
    bool sourceBlank = false;  // the line has no source yet (posting sets it)
    // Read only when the walk reads destinations (blank otherwise): what an addition or a transfer
    // uses.
    core::Text<10> locationTo;
    core::Text<10> binTo;
    core::Decimal value;  // the line's NetSalesPrice
  };
  // The ticket lines (not components) of the tickets `first` to `last`, in the order the walks of
  // one ticket read them, ticket after ticket: one walk of the file from the first ticket on, so
  // reading a run of tickets costs a few statements, not two a ticket. Every ticket between the two
  // is read: meant for runs of ticket ids that are all wanted. Only the columns posting reads are
  // read, the destinations and value only when `destinations`. The lines go into `out` (emptied
  // first, its room kept for the next run). Posting writes them back with UpdatePostedLine.
  void LinesOfTickets(std::uint32_t first, std::uint32_t last, bool destinations,
                      std::vector<PostingLine>& out, data::Status* end);
  // The assemblies of the tickets `first` to `last`, as LinesOfTickets reads lines.
  std::vector<AssemblyHeader> AssembliesOfTickets(std::uint32_t first, std::uint32_t last, data::Status* end);
  // Writes what posting sets on a line over the stored row `row` that a walk of this transaction
  // read it from, without reading the row again: its value per unit `unitCost` (the second set keeps
  // it to four places), `value` as its value and cost of goods sold, its ledger entry `glTrans`, and
  // `source` when not null (the line was read without one); its other columns are not written.
  data::Status UpdatePostedLine(std::int64_t row, double unitCost, const core::Decimal& value,
                                std::uint32_t glTrans, const char* source);

  // The fields of a line that commit stock, as whole-file walks read them.
  struct LineStock {
    std::uint32_t ticketId = 0;
    std::uint32_t detailId = 0;
    std::uint32_t assemblyId = 0;
    std::uint32_t serialId = 0;
    std::string_view item;
    std::string_view location;
    std::string_view bin;
    const core::Decimal* extQuantity = nullptr;
  };
  // Walks every line in file order reading only those fields (checks over the whole file);
  // false when the file cannot be read.
  bool ForEachLineStock(const std::function<void(const LineStock&)>& f);

 private:
  TicketLine Current() const;
  void Load(const TicketLine& line);

  const TicketFileSet* set_;
  TicketHeader header_;
  AssemblyHeader assembly_;
  plrdata::INTKDETRecord lineA_;
  plrdata::INTKDETBRecord lineB_;
  data::FileManager headers_;
  data::FileManager assemblies_;
  std::optional<data::FileManager> lines_;
  std::vector<std::uint64_t> posted_;        // the fields UpdatePostedLine writes, with the source
  std::vector<std::uint64_t> valued_;        // the same without the source
  std::vector<std::uint64_t> posting_;       // the fields LinesOfTickets reads
  std::vector<std::uint64_t> destinations_;  // the same with the destinations and value
  std::vector<std::uint64_t> ticketRead_;    // the fields UnpostedTickets reads
  std::vector<std::uint64_t> ticketPosted_;  // the fields UpdatePostedHeader writes
  std::vector<std::uint64_t> ticketDated_;   // the same with the date
};

}  // namespace plr::in::domain
