/*
 * Reads and writes the rows of one ticket file set through private buffers, converting between two
 * line layouts so that callers see a single line type. The constructor binds the line file manager
 * to one of two line buffers; whole lines cross over in Current and Load, while code that only
 * sets a key sets it in both buffers, since just one of them is bound. Walks along a key go
 * through WalkPrefix or WalkTickets, which turn end of file into kOk and pass back any other
 * status. Posting takes a narrower path: it reads chosen columns together with row ids, then
 * writes chosen columns by row id without reading the rows again.
 */
#include "plrin/domain/tickets/ticket_files.h"

#include <type_traits>

#include "platform/data/view.h"

namespace plr::in::domain {

namespace {

// The value per unit of one line layout into the other.
template <class From, class To>
void CopyUnitCost(const From& f, To& t) {
  // The field types are compared at compile time, so the same template serves both directions and
  // a copy within one layout, and the branch that does not fit the types is never instantiated.
  if constexpr (std::is_same_v<decltype(t.UnitCost), double>) {
    if constexpr (std::is_same_v<decltype(f.UnitCost), double>) {
      t.UnitCost = f.UnitCost;
    } else {
      t.UnitCost = f.UnitCost.ToDouble();
    }
  } else {
    if constexpr (std::is_same_v<decltype(f.UnitCost), double>) {
      // The decimal field has four places, so digits of the double beyond the fourth are not kept.
      t.UnitCost = core::Decimal::FromDouble(f.UnitCost, 4);
    } else {
      t.UnitCost = f.UnitCost;
    }
  }
}

// Copies every field of one line layout into the other; only the value per unit changes type.
template <class From, class To>
void CopyLine(const From& f, To& t) {
  // Current builds its result here for the second set, so a field left out of this list would be
  // missing from every line read from that set.
  t.TicketID = f.TicketID;
  t.DetailID = f.DetailID;
  t.AssemblyID = f.AssemblyID;
  t.Type = f.Type;
  t.Reserved22 = f.Reserved22;
  t.LocationFrom = f.LocationFrom;
  t.BinFrom = f.BinFrom;
  t.LocationTo = f.LocationTo;
  t.BinTo = f.BinTo;
  t.JobID = f.JobID;
  t.CostCode = f.CostCode;
  t.ChangeOrder = f.ChangeOrder;
  t.ChangeOrderID = f.ChangeOrderID;
  t.EquipmentID = f.EquipmentID;
  t.CostCategory = f.CostCategory;
  t.ItemID = f.ItemID;
  t.Quantity = f.Quantity;
  t.ExtQuantity = f.ExtQuantity;
  CopyUnitCost(f, t);
  t.NetSalesPrice = f.NetSalesPrice;
  t.Account = f.Account;
  t.SerialID = f.SerialID;
  t.ValueType = f.ValueType;
  t.VendorCustomerID = f.VendorCustomerID;
  t.Source = f.Source;
  t.GLTransID = f.GLTransID;
  t.CostOfGoodsSold = f.CostOfGoodsSold;
  t.UnitName = f.UnitName;
  t.InvoiceNo = f.InvoiceNo;
  t.Filled = f.Filled;
  t.CSDetailID = f.CSDetailID;
}

// The decimal value per unit is what marks the second set; this test decides which of the two line
// buffers is the live one.
bool Second(const TicketFileSet& set) {
  return set.unitCost == UnitCostKind::kDecimal;
}

}  // namespace

TicketLine FromSecondSet(const plrdata::INTKDETBRecord& line) {
  TicketLine out;
  CopyLine(line, out);
  return out;
}

plrdata::INTKDETBRecord ToSecondSet(const TicketLine& line) {
  plrdata::INTKDETBRecord out;
  CopyLine(line, out);
  return out;
}

TicketLine BundleComponentLine(const AssemblyHeader& bundle, const TicketLine& component, bool distribute,
                               const core::Text<14>& ownCostCode) {
  TicketLine line = component;
  // The line starts as a full copy of the component, so every destination field is blanked first;
  // otherwise a kind that sets only some of them would keep the component's own values in the
  // rest.
  line.LocationTo = {};
  line.BinTo = {};
  line.JobID = {};
  line.CostCode = {};
  line.ChangeOrder = {};
  line.ChangeOrderID = 0;
  line.EquipmentID = {};
  line.CostCategory = {};
  line.Account = {};
  line.Type = {};
  const std::string kind = bundle.DetailType.str();
  if (kind == "G/L Account") {
    // The header spells this kind with a slash and the line without one, so the text cannot simply
    // be copied across.
    line.Type = "GL Account";
    line.Account = bundle.Account;
  } else if (kind == "Job") {
    line.Type = "Job";
    line.JobID = bundle.JobID;
    // With `distribute` on and an own cost code of "03-100" the line books to "03-100"; with
    // `distribute` off, or a blank own code, it books to the bundle header's cost code.
    line.CostCode = distribute && !ownCostCode.IsBlank() ? ownCostCode : bundle.CostCode;
  } else if (kind == "Equipment") {
    line.Type = "Equipment";
    line.EquipmentID = bundle.EquipmentID;
    line.CostCategory = bundle.CostCategory;
  }
  return line;
}

core::Decimal LineUnitCost(const TicketFileSet& set, const TicketLine& line) {
  // A second-set value was a four-place decimal before CopyUnitCost made it a double, so
  // converting back at four places recovers it; a first-set value was a double all along and is
  // not limited to four places here.
  return Second(set) ? core::Decimal::FromDouble(line.UnitCost, 4) : core::Decimal::FromDouble(line.UnitCost);
}

// Only the address of `set` is kept, so the set must outlive this object.
TicketFiles::TicketFiles(const TicketFileSet& set)
    : set_(&set),
      headers_(set.headerSchema(), header_, std::string(set.headerFile)),
      assemblies_(set.assemblySchema(), assembly_, std::string(set.assemblyFile)) {
  // Which buffer the line file needs is known only at run time, which is why lines_ is an optional
  // filled here and not in the initializer list.
  if (Second(set)) {
    lines_.emplace(set.lineSchema(), lineB_, std::string(set.lineFile));
  } else {
    lines_.emplace(set.lineSchema(), lineA_, std::string(set.lineFile));
  }
  // The column lists are resolved through lines_, so this has to follow the emplace above. They
  // are worked out once and reused for every posting read and write.
  posted_ = lines_->FieldBits({"UnitCost", "NetSalesPrice", "CostOfGoodsSold", "GLTransID", "Source"});
  valued_ = lines_->FieldBits({"UnitCost", "NetSalesPrice", "CostOfGoodsSold", "GLTransID"});
  posting_ = lines_->FieldBits({"TicketID", "DetailID", "AssemblyID", "Type", "ItemID", "Quantity",
                                "ExtQuantity", "LocationFrom", "BinFrom", "SerialID", "Source"});
  destinations_ = lines_->FieldBits({"TicketID", "DetailID", "AssemblyID", "Type", "ItemID", "Quantity",
                                     "ExtQuantity", "LocationFrom", "BinFrom", "SerialID", "Source",
                                     "LocationTo", "BinTo", "NetSalesPrice"});
  // Posted is among the columns read because UnpostedTickets filters on it.
  ticketRead_ = headers_.FieldBits({"TicketID", "BatchID", "Posted", "Date", "Type"});
  ticketPosted_ = headers_.FieldBits({"Posted", "FiscalPeriod", "PeriodText"});
  ticketDated_ = headers_.FieldBits({"Posted", "FiscalPeriod", "PeriodText", "Date"});
}

// The result is a copy, so it stays valid when the next read overwrites the buffer.
TicketLine TicketFiles::Current() const {
  if (!Second(*set_)) return lineA_;
  TicketLine out;
  CopyLine(lineB_, out);
  return out;
}

void TicketFiles::Load(const TicketLine& line) {
  if (Second(*set_)) {
    CopyLine(line, lineB_);
  } else {
    lineA_ = line;
  }
}

// The row is left in header_, where the next header read replaces it; a caller that needs it after
// that must copy it or fetch it again.
data::Status TicketFiles::FetchHeader(std::uint32_t ticketId) {
  header_.TicketID = ticketId;
  return headers_.TryFetch("KeyTicketID");
}

data::Status TicketFiles::FetchAssembly(std::uint32_t recordId) {
  assembly_.RecordID = recordId;
  return assemblies_.TryFetch("KeyRecordID");
}

namespace {

// Walks the rows of a prefix, handing each to `take`; answers kOk when the walk reached its end, else
// the status of the read that failed. `fields`, when given: the fields read (FileManager::WalkFields).
template <class F>
data::Status WalkPrefix(data::FileManager& file, std::string_view key, F&& take,
                        const std::vector<std::uint64_t>* fields = nullptr) {
  // The 1 matches rows on the key's first component only, taken from the buffer, so the caller
  // must have set that field before the call.
  data::Status s = file.SetPrefix(key, 1);
  if (s != data::Status::kOk) return s;
  if (fields != nullptr) file.WalkFields(*fields);
  while ((s = file.TryNext()) == data::Status::kOk) take();
  return s == data::Status::kEndOfFile ? data::Status::kOk : s;
}

void Answer(data::Status* end, data::Status s) {
  if (end != nullptr) *end = s;
}

}  // namespace

// The rows are collected as copies before the caller sees them, so a loop over the result may
// fetch, update or delete assemblies through the same buffer without disturbing the walk.
std::vector<AssemblyHeader> TicketFiles::AssembliesOf(std::uint32_t ticketId, data::Status* end) {
  std::vector<AssemblyHeader> out;
  assemblies_.Clear();
  assembly_.TicketID = ticketId;
  Answer(end, WalkPrefix(assemblies_, "KeyTicketID", [&] { out.push_back(assembly_); }));
  return out;
}

// On success the row also stays current in the file manager, and DeleteLineRow relies on that for
// its TryDelete.
std::optional<TicketLine> TicketFiles::FetchLine(std::uint32_t detailId) {
  lines_->Clear();
  lineA_.DetailID = detailId;
  lineB_.DetailID = detailId;
  if (lines_->TryFetch("KeyDetailID") != data::Status::kOk) return std::nullopt;
  return Current();
}

data::Status TicketFiles::PrimeLine(TicketLine& line) {
  data::Status s = lines_->TryPrimeRecord();
  if (s != data::Status::kOk) return s;
  TicketLine primed = Current();
  // Only the id is taken over, so whatever the caller has already entered in the line is kept.
  line.DetailID = primed.DetailID;
  return s;
}

data::Status TicketFiles::StoreLine(const TicketLine& line) {
  lines_->Clear();
  lineA_.DetailID = line.DetailID;
  lineB_.DetailID = line.DetailID;
  // Id 0 names no row, so the lookup is skipped and the line goes straight to the insert. For any
  // other id the lookup decides between update and insert and also makes the stored row current
  // for the update.
  data::Status found = line.DetailID == 0 ? data::Status::kNotFound : lines_->TryFetch("KeyDetailID");
  // A read that failed is that failure, not a line to insert.
  if (found != data::Status::kOk && found != data::Status::kNotFound) return found;
  // Loading must follow the lookup, because the lookup fills this same buffer with the stored row.
  Load(line);
  if (found == data::Status::kOk) return lines_->TryUpdate();
  return lines_->TryInsert();
}

data::Status TicketFiles::InsertPrimedLine(const TicketLine& line) {
  lines_->Clear();
  Load(line);
  return lines_->TryInsert();
}

data::Status TicketFiles::DeleteLineRow(std::uint32_t detailId) {
  if (!FetchLine(detailId)) return data::Status::kNotFound;
  return lines_->TryDelete();
}

std::vector<TicketLine> TicketFiles::LinesOfTicket(std::uint32_t ticketId, data::Status* end) {
  std::vector<TicketLine> out;
  lines_->Clear();
  lineA_.TicketID = ticketId;
  lineB_.TicketID = ticketId;
  Answer(end, WalkPrefix(*lines_, "KeyTicketID", [&] {
           TicketLine l = Current();
           // A nonzero AssemblyID marks a component line; those are reached through
           // LinesOfAssembly.
           if (l.AssemblyID == 0) out.push_back(l);
         }));
  return out;
}

bool TicketFiles::ForEachLineStock(const std::function<void(const LineStock&)>& f) {
  const std::string p = std::string(set_->linePrefix) + ":";
  data::View view(*lines_);
  view.Fields({p + "TicketID", p + "DetailID", p + "AssemblyID", p + "SerialID", p + "ItemID",
               p + "LocationFrom", p + "BinFrom", p + "ExtQuantity"});
  if (view.Open() != data::Status::kOk) return false;
  auto walk = [&](const auto& l) {
    // LineStock holds views and a pointer instead of copies, so `f` must copy whatever it wants to
    // keep beyond its own call.
    LineStock s;
    s.ticketId = l.TicketID;
    s.detailId = l.DetailID;
    s.assemblyId = l.AssemblyID;
    s.serialId = l.SerialID;
    s.item = l.ItemID.str();
    s.location = l.LocationFrom.str();
    s.bin = l.BinFrom.str();
    s.extQuantity = &static_cast<const core::Decimal&>(l.ExtQuantity);
    f(s);
  };
  data::Status st;
  while ((st = view.TryNext()) == data::Status::kOk) {
    if (Second(*set_)) {
      walk(lineB_);
    } else {
      walk(lineA_);
    }
  }
  // When this is false, `f` may already have been called for the lines read before the failure, so
  // the caller should not treat its totals as complete.
  return st == data::Status::kEndOfFile;
}

namespace {

// Walks the rows of `key` (its first component a ticket id) from the ticket in the buffer to `last`,
// handing each to `take`; answers kOk when the walk reached the end of the span. `fields`, when
// given: the fields read (FileManager::WalkFields).
template <class F>
data::Status WalkTickets(data::FileManager& file, std::string_view key, std::uint32_t last, F&& take,
                         const std::vector<std::uint64_t>* fields = nullptr) {
  data::Status s = file.SetSpan(key, core::Value(static_cast<std::int64_t>(last)));
  if (s != data::Status::kOk) return s;
  if (fields != nullptr) file.WalkFields(*fields);
  while ((s = file.TryNext()) == data::Status::kOk) take();
  return s == data::Status::kEndOfFile ? data::Status::kOk : s;
}

}  // namespace

void TicketFiles::LinesOfTickets(std::uint32_t first, std::uint32_t last, bool destinations,
                                 std::vector<PostingLine>& out, data::Status* end) {
  out.clear();
  lines_->Clear();
  lineA_.TicketID = first;
  lineB_.TicketID = first;
  auto take = [&](const auto& l) {
    // AssemblyID is part of both column lists so that this test sees the value of the row just
    // read.
    if (l.AssemblyID != 0) return;
    PostingLine& p = out.emplace_back();
    // The row id is what UpdatePostedLine later uses to write the line without looking it up.
    p.row = lines_->CurrentRowId();
    p.ticketId = l.TicketID;
    p.detailId = l.DetailID;
    p.serialId = l.SerialID;
    p.type = l.Type;
    p.item = l.ItemID;
    p.quantity = l.Quantity.value();
    p.extQuantity = l.ExtQuantity.value();
    p.locationFrom = l.LocationFrom;
    p.binFrom = l.BinFrom;
    // Only whether the source is blank is kept; it tells the caller whether to pass a source to
    // UpdatePostedLine.
    p.sourceBlank = l.Source.IsBlank();
    if (destinations) {
      p.locationTo = l.LocationTo;
      p.binTo = l.BinTo;
      p.value = l.NetSalesPrice.value();
    }
  };
  const bool second = Second(*set_);
  Answer(end, WalkTickets(
                  *lines_, "KeyTicketID", last,
                  [&] {
                    if (second) {
                      take(lineB_);
                    } else {
                      take(lineA_);
                    }
                  },
                  destinations ? &destinations_ : &posting_));
}

std::vector<AssemblyHeader> TicketFiles::AssembliesOfTickets(std::uint32_t first, std::uint32_t last,
                                                             data::Status* end) {
  std::vector<AssemblyHeader> out;
  assemblies_.Clear();
  assembly_.TicketID = first;
  Answer(end, WalkTickets(assemblies_, "KeyTicketID", last, [&] { out.push_back(assembly_); }));
  return out;
}

data::Status TicketFiles::UpdatePostedLine(std::int64_t row, double unitCost, const core::Decimal& value,
                                           std::uint32_t glTrans, const char* source) {
  auto set = [&](auto& l) {
    if constexpr (std::is_same_v<decltype(l.UnitCost), double>) {
      l.UnitCost = unitCost;
    } else {
      l.UnitCost = core::Decimal::FromDouble(unitCost, 4);
    }
    l.NetSalesPrice = value;
    l.CostOfGoodsSold = value;
    l.GLTransID = glTrans;
    if (source != nullptr) l.Source = source;
  };
  if (Second(*set_)) {
    set(lineB_);
  } else {
    set(lineA_);
  }
  // The row is addressed by id without being read, so the rest of the buffer may hold values of
  // another line. Writing only the listed columns keeps those values out of the stored row.
  lines_->SetCurrentRowId(row);
  // With a null `source` the shorter list is used and the stored Source stays as it is.
  return lines_->TryUpdateFields(source != nullptr ? posted_ : valued_);
}

data::Status TicketFiles::UnpostedTickets(std::uint16_t batch, std::vector<PostingTicket>& out) {
  headers_.Clear();
  header_.BatchID = batch;
  return WalkPrefix(
      headers_, "KeyBatchID",
      [&] {
        if (header_.Posted != 0) return;
        out.push_back(
            {headers_.CurrentRowId(), header_.TicketID, header_.Date, header_.Type == core::Text<1>("A")});
      },
      &ticketRead_);
}

data::Status TicketFiles::UpdatePostedHeader(std::int64_t row, std::uint16_t period,
                                             const std::string& periodText, core::Date date) {
  header_.Posted = 1;
  header_.FiscalPeriod = period;
  header_.PeriodText = periodText;
  header_.Date = date;
  headers_.SetCurrentRowId(row);
  // The date is put in the buffer either way, but a date of none selects the list without Date, so
  // the stored date is not blanked.
  return headers_.TryUpdateFields(date.IsNone() ? ticketPosted_ : ticketDated_);
}

std::vector<TicketLine> TicketFiles::LinesOfAssembly(std::uint32_t assemblyId, data::Status* end) {
  std::vector<TicketLine> out;
  // Set before the early return below, so that `end` always gets an answer.
  Answer(end, data::Status::kOk);
  // Ticket lines carry AssemblyID 0, so walking the key with 0 would return the plain lines of
  // every ticket in the file.
  if (assemblyId == 0) return out;
  lines_->Clear();
  lineA_.AssemblyID = assemblyId;
  lineB_.AssemblyID = assemblyId;
  Answer(end, WalkPrefix(*lines_, "KeyAssemblyID", [&] { out.push_back(Current()); }));
  return out;
}

}  // namespace plr::in::domain
