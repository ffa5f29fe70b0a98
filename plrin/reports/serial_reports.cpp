// The serial number reports ("IN Serial"): the life of each serial number of each serialized item
// (tracking), and the serialized units that went to each job (by job). Both turn ticket lines and
// invoice lines into transaction rows by one rule per source (SourceRow), so a negative purchase
// line is a returned purchase in both and a ticket line to a location is a transfer.
//
// Tracking repairs a zero extended quantity of the posted serialized ticket lines of the selected
// items: one short transaction per line, its result checked, failures reported once.
#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/status.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/stock_reports.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;

// Reads the lookup files into memory, turns serialized ticket and invoice lines into uniform rows,
// and sorts and nests those rows for printing. Both reports share the path ReadSerialFiles,
// ReadRows, Group; the by-job report first splits the rows by job and groups each job separately.
// SerialFiles is the state they share, and it must be filled first, because its item map also
// serves as the filter for lines. Item, category and job limits apply while reading, but the
// serial number limit only in Group, where ids are resolved to numbers. Tracking can write to the
// ticket lines; by job only reads.
std::string Clip(std::string_view s) {
  return core::Clip(s);
}

// Joins two ten-character halves into one serial number. The first is padded so that the second
// starts at position 11: "AB" and "C" give "AB", eight spaces and "C". The min keeps the unsigned
// subtraction from wrapping round.
std::string Serial20(const core::Text<10>& a, const core::Text<10>& b) {
  return Clip(a.str() + std::string(10 - std::min<std::size_t>(10, a.str().size()), ' ') + b.str());
}

struct Ticket {
  bool posted = false;
  core::Date date;
};

struct Item {
  std::string description;
};

// What the reports read once: the selected items, tickets, vendors, customers, purchase layers of
// serial numbers and the serial numbers themselves.
struct SerialFiles {
  std::map<std::string, Item> items;  // selected serialized items, in item id order
  // Holds unposted tickets as well; ReadRows tests the posted flag.
  std::unordered_map<std::uint32_t, Ticket> tickets;
  std::unordered_map<std::uint32_t, std::string> vendors, customers, serials;
  // Keyed by item id and serial id; the value is the purchase date and the cost.
  std::map<std::pair<std::string, std::uint32_t>, std::pair<core::Date, Decimal>> purchases;
};

// Calls fn for each row of a file, in a view of its own. The same record buffer is refilled for
// every row, so fn must copy whatever it wants to keep. A file that can't be opened throws instead
// of passing for an empty one.
template <typename Rec, typename Fn>
void ReadAll(const data::FileSchema& schema, std::vector<std::string> fields, Fn fn,
             const char* filter = nullptr) {
  Rec rec;
  data::FileManager file(schema, rec);
  data::View view(file);
  view.Fields(fields);
  if (filter) view.Filter(filter);
  if (view.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
  while (view.TryNext() == Status::kOk) fn(rec, file);
}

SerialFiles ReadSerialFiles(const SerialLimits& limits) {
  SerialFiles f;
  ReadAll<pd::INMASTERRecord>(
      pd::INMASTERSchema(), {"INM:ItemID", "INM:Description", "INM:Category", "INM:Serialized", "INM:Active"},
      [&](const pd::INMASTERRecord& r, data::FileManager&) {
        const std::string id = Clip(r.ItemID.str());
        // An item that fails a test here never enters the map, and ReadRows then drops all its
        // ticket and invoice lines.
        if (r.Serialized == 0 || !limits.items.Contains(id)) return;
        if (!limits.categories.Contains(Clip(r.Category.str()))) return;
        if (r.Active == 0 && !limits.includeInactive) return;
        f.items[id].description = Clip(r.Description.str());
      });
  ReadAll<pd::INTICKETRecord>(pd::INTICKETSchema(), {"INT:TicketID", "INT:Posted", "INT:Date"},
                              [&](const pd::INTICKETRecord& r, data::FileManager&) {
                                f.tickets[r.TicketID] = {r.Posted != 0, r.Date};
                              });
  ReadAll<pd::APVENDORRecord>(pd::APVENDORSchema(), {"APV:VendorID", "APV:VendorName"},
                              [&](const pd::APVENDORRecord& r, data::FileManager&) {
                                f.vendors[r.VendorID] = Clip(r.VendorName.str());
                              });
  ReadAll<pd::ARCUSTRecord>(pd::ARCUSTSchema(), {"ARC:CustomerID", "ARC:CustomerName"},
                            [&](const pd::ARCUSTRecord& r, data::FileManager&) {
                              f.customers[r.CustomerID] = Clip(r.CustomerName.str());
                            });
  ReadAll<pd::INSERIALRecord>(pd::INSERIALSchema(), {"INS:SerialID", "INS:SerialNo"},
                              [&](const pd::INSERIALRecord& r, data::FileManager&) {
                                f.serials[r.SerialID] = Clip(r.SerialNo.str());
                              });
  ReadAll<pd::INPURCHRecord>(
      pd::INPURCHSchema(), {"INPU:ItemID", "INPU:SerialNo", "INPU:Date", "INPU:PurchaseCost"},
      [&](const pd::INPURCHRecord& r, data::FileManager&) {
        // emplace leaves an existing key alone, so if an item and serial id have several purchase
        // layers, the first one read gives the date and cost.
        f.purchases.emplace(std::make_pair(Clip(r.ItemID.str()), r.SerialNo),
                            std::make_pair(r.Date, r.PurchaseCost.value().Round(2)));
      },
      "INPU:SerialNo <> 0");
  return f;
}

// The row a ticket line gives (nullopt for lines the reports pass over). Every row starts cleared.
std::optional<SerialRow> SourceRow(const pd::INTKDETRecord& line, const Ticket& ticket,
                                   const SerialFiles& f) {
  SerialRow row;
  row.serial = line.SerialID;
  row.item = Clip(line.ItemID.str());
  const std::string source = Clip(line.Source.str());
  const std::string type = Clip(line.Type.str());
  const std::string from =
      "Moved from Loc: " + Clip(line.LocationFrom.str()) + " Area: " + Clip(line.BinFrom.str());
  if (source == "A/P") {
    // The sign alone decides, and zero counts as an original purchase. That is why tracking
    // repairs the quantity first: a line with quantity -1 and extended quantity 0 would otherwise
    // be shown as a purchase, not a return.
    row.type = line.ExtQuantity.value().IsNegative() ? "Returned Purchase" : "Original Purchase";
    const std::string invoice = Clip(line.InvoiceNo.str());
    auto vendor = f.vendors.find(line.VendorCustomerID);
    // A blank invoice number drops the "Inv:" part, and a vendor not on file leaves the name empty
    // but still shows the id, as in "Inv: 55 Vendor (12) ".
    row.description = (invoice.empty() ? std::string() : "Inv: " + invoice + " ") + "Vendor (" +
                      std::to_string(line.VendorCustomerID) + ") " +
                      (vendor == f.vendors.end() ? std::string() : vendor->second);
    // Date and amount come from the purchase layer, not from the ticket. If there is no layer,
    // both stay cleared and the row is still returned.
    if (auto p = f.purchases.find({row.item, line.SerialID}); p != f.purchases.end()) {
      row.date = p->second.first;
      row.amount = p->second.second;
    }
    return row;
  }
  if (source == "A/R") return std::nullopt;  // its invoice line comes from ARDETAIL
  // Lines of the remaining sources take the ticket's date and the line's net sales price; the type
  // then settles only the wording.
  row.date = ticket.date;
  row.amount = line.NetSalesPrice.value().Round(2);
  if (type == "Add") {
    row.type = "Adjustment";
    row.description = "Added to Loc: " + Clip(line.LocationTo.str()) + " Area: " + Clip(line.BinTo.str());
  } else if (type == "Remove") {
    row.type = "Adjustment";
    row.description =
        "Removed from Loc: " + Clip(line.LocationFrom.str()) + " Area: " + Clip(line.BinFrom.str());
  } else if (type == "Job") {
    row.type = "Pick Ticket";
    row.description = from + " to Job: " + Clip(line.JobID.str()) + " Code: " + Clip(line.CostCode.str());
  } else if (type == "GL Account") {
    row.type = "Pick Ticket";
    row.description = from + " to Account: " + Clip(line.Account.str());
  } else if (type == "Equipment") {
    row.type = "Pick Ticket";
    row.description =
        from + " to Equip: " + Clip(line.EquipmentID.str()) + " Code: " + Clip(line.CostCategory.str());
  } else if (type == "Location") {
    row.type = "Transfer";
    row.description = from + " to Loc: " + Clip(line.LocationTo.str()) + " Area: " + Clip(line.BinTo.str());
  } else {
    // A type not listed above is shown as it stands, with an empty description.
    row.type = type;
  }
  return row;
}

// The row an invoice line gives.
SerialRow InvoiceRow(const pd::ARDETAILRecord& line, const pd::ARINVRecord& invoice, const SerialFiles& f) {
  SerialRow row;
  row.serial = line.SerialID;
  row.item = Clip(line.ItemID.str());
  row.type = "A/R Invoice";
  const std::string number = Clip(invoice.InvoiceNo.str());
  auto customer = f.customers.find(invoice.CustomerID);
  row.description = (number.empty() ? std::string() : "Inv: " + number + " ") + "Customer (" +
                    std::to_string(invoice.CustomerID) + ") " +
                    (customer == f.customers.end() ? std::string() : customer->second);
  row.date = invoice.InvoiceDate;
  row.amount = line.ExtPrice.value();
  // An invoice row takes its job from the invoice header; a ticket row gets its job from the line
  // itself, in ReadRows.
  row.job = Clip(invoice.JobID.str());
  return row;
}

// Sets a zero extended quantity to the line's quantity: one short transaction, result checked.
bool RepairExtQuantity(std::int64_t rowId) {
  // A separate record and file manager, so the update does not disturb the buffer of the view that
  // ReadRows is stepping through.
  pd::INTKDETRecord line;
  data::FileManager lines(pd::INTKDETSchema(), line, "INTkDet");
  data::Transaction tx({lines});
  if (!tx.Started()) return false;
  if (lines.Reget(rowId) != Status::kOk) return false;
  // The row has been read again inside the transaction. If its extended quantity is no longer zero
  // there is nothing to write, and the line counts as repaired.
  if (!line.ExtQuantity.value().IsZero()) return true;
  line.ExtQuantity = line.Quantity.value();
  if (lines.TryUpdate() != Status::kOk) return false;
  return tx.Commit() == Status::kOk;
}

// Reads every row: ticket lines then invoice lines. `repair` fixes zero extended quantities of
// the posted lines of the selected items.
std::vector<SerialRow> ReadRows(const SerialFiles& f, bool byJob, const SerialLimits& limits, int* repaired,
                                int* failed, const std::function<void()>& tick) {
  // Ticket rows go in before invoice rows. Group sorts stably, so for the same item, serial and
  // date a ticket row prints ahead of an invoice row.
  std::vector<SerialRow> rows;
  {
    pd::INTKDETRecord line;
    data::FileManager file(pd::INTKDETSchema(), line, "INTkDet");
    data::View view(file);
    view.Filter("INTD:SerialID <> 0");
    if (view.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
    while (view.TryNext() == Status::kOk) {
      if (tick) tick();
      auto t = f.tickets.find(line.TicketID);
      // A line whose ticket is missing is passed over just like one whose ticket is not posted.
      if (t == f.tickets.end() || !t->second.posted) continue;
      const std::string item = Clip(line.ItemID.str());
      if (f.items.count(item) == 0) continue;
      const std::string job = Clip(line.JobID.str());
      // By job, a line without a job is dropped even when no job range is selected, as there is no
      // heading to print it under.
      if (byJob && (job.empty() || !limits.jobs.Contains(job))) continue;
      // A null repaired pointer turns repairs off, and failed must be given whenever repaired is.
      // Lines whose quantity is itself zero are left alone. The serial number limit has not been
      // applied yet, so lines outside that range are repaired too.
      if (repaired != nullptr && line.ExtQuantity.value().IsZero() && !line.Quantity.value().IsZero()) {
        if (RepairExtQuantity(file.CurrentRowId())) {
          ++*repaired;
          // The repair wrote through another record, so this copy has to be brought into line
          // before SourceRow looks at its sign.
          line.ExtQuantity = line.Quantity.value();
        } else {
          // A failed repair does not drop the line; it goes on to SourceRow with its zero
          // quantity.
          ++*failed;
        }
      }
      std::optional<SerialRow> row = SourceRow(line, t->second, f);
      if (!row) continue;
      row->job = job;
      rows.push_back(std::move(*row));
    }
  }
  {
    // Filled before the detail lines are read, and with posted invoices only, so a failed lookup
    // below means the invoice is either unposted or absent.
    std::unordered_map<std::uint32_t, pd::ARINVRecord> invoices;
    ReadAll<pd::ARINVRecord>(
        pd::ARINVSchema(),
        {"ARI:InvoiceID", "ARI:Posted", "ARI:CustomerID", "ARI:InvoiceNo", "ARI:InvoiceDate", "ARI:JobID"},
        [&](const pd::ARINVRecord& r, data::FileManager&) {
          if (r.Posted != 0) invoices[r.InvoiceID] = r;
        });
    ReadAll<pd::ARDETAILRecord>(
        pd::ARDETAILSchema(), {"ARD:InvoiceID", "ARD:ItemID", "ARD:ExtPrice", "ARD:SerialID"},
        [&](const pd::ARDETAILRecord& line, data::FileManager&) {
          if (tick) tick();
          auto inv = invoices.find(line.InvoiceID);
          if (inv == invoices.end()) return;
          if (f.items.count(Clip(line.ItemID.str())) == 0) return;
          SerialRow row = InvoiceRow(line, inv->second, f);
          // Tested only now because the job is known from the invoice, through InvoiceRow, and not
          // from the detail line.
          if (byJob && (row.job.empty() || !limits.jobs.Contains(row.job))) return;
          rows.push_back(std::move(row));
        },
        "ARD:SerialID <> 0");
  }
  return rows;
}

// Groups rows of one job (or all) into items and serial numbers, in print order.
std::vector<SerialItem> Group(std::vector<SerialRow> rows, const SerialFiles& f, const SerialLimits& limits) {
  // Serials are ordered by their numeric id, not by the printed number: id 7 with number "Z1"
  // comes before id 9 with number "A1".
  std::stable_sort(rows.begin(), rows.end(), [](const SerialRow& a, const SerialRow& b) {
    if (a.item != b.item) return a.item < b.item;
    if (a.serial != b.serial) return a.serial < b.serial;
    return a.date < b.date;
  });
  std::vector<SerialItem> out;
  for (SerialRow& row : rows) {
    auto number = f.serials.find(row.serial);
    if (number == f.serials.end()) continue;  // a serial id not on file is not printed
    // The range is compared with the number as text, which is why it waits until the id has been
    // looked up.
    if (limits.serials.selected && !limits.serials.Contains(number->second)) continue;
    // Comparing with the last group is enough because the rows are sorted. Groups are opened only
    // for a row that has passed the tests above, so no item or serial is ever left without rows.
    if (out.empty() || out.back().item != row.item) {
      SerialItem item;
      item.item = row.item;
      // at() finds the item because ReadRows keeps only rows whose item is in this map.
      item.description = f.items.at(row.item).description;
      out.push_back(std::move(item));
    }
    auto& serials = out.back().serials;
    if (serials.empty() || serials.back().id != row.serial)
      serials.push_back({row.serial, number->second, {}});
    // The row is moved from last, after its item and serial have been used to find the group.
    serials.back().rows.push_back(std::move(row));
  }
  return out;
}

std::string ItemHeading(const SerialItem& item) {
  // The cut counts the id and its brackets: "(W-100) " takes 8 characters and leaves 32 for the
  // description.
  return ("(" + item.item + ") " + item.description).substr(0, 40);
}

// Only sets the values; the caller picks the band to print, since the two reports choose
// differently.
void SetRow(report::Report& r, const SerialItem& item, const SerialItem::Serial& serial,
            const SerialRow& row) {
  r.SetValue("INS:SerialNo", serial.number);
  r.SetValue("QITEM", item.item);
  r.SetValue("QTYPE", row.type);
  r.SetValue("QDATE", row.date);
  // Shortened for the printed column only; the export rows carry the whole description.
  r.SetValue("QDESCRIPTION", row.description.substr(0, std::min<std::size_t>(row.description.size(), 70)));
  r.SetValue("QAMOUNT", row.amount);
}

// A space between the groups of a report: printed and exported.
void PrintSpace(RunContext& ctx) {
  ctx.report().Print("Space");
  ctx.ExportLine("");
}

// An item's header, after a space unless it is the first of its group.
void PrintItemHeader(RunContext& ctx, const SerialItem& item, bool& first) {
  if (!first) PrintSpace(ctx);
  first = false;
  report::Report& r = ctx.report();
  r.SetValue("ITEMDESCRIPTION", ItemHeading(item));
  r.Print("ItemHeader");
  ctx.ExportLine(Clip(ItemHeading(item)));
}

// Justifying left before clipping removes the padding on both sides, so the export cell holds just
// the date.
std::string Date(core::Date d) {
  return core::Clip(core::LeftJustify(core::FormatDate(d, "@d1b")));
}

void SerialLimitLines(RunContext& ctx, const pd::POLIMITSRecord& set, bool byJob) {
  ctx.AddLimitLine(RangeLine("Items", set.SelectedPONumbers == 1, set.POFrom.str(), set.POTo.str()));
  // The job limit has no effect on tracking, so a job range left in the settings is not listed
  // there.
  if (byJob && set.SelectedJobs != 0) {
    const std::string from = Clip(set.JobFrom.str()), to = Clip(set.JobTo.str());
    ctx.AddLimitLine(from != to ? "Jobs From: " + from + "  To: " + to : "Job: " + from);
  }
  if (std::string c = CategoryLine(set); !c.empty()) ctx.AddLimitLine(std::move(c));
  // The cost code and EQ fields of the settings record hold the two halves of the serial number
  // limits here.
  if (set.SelectedCostCodes != 0) {
    const std::string from = Serial20(set.CostCodeFrom, set.EQFrom), to = Serial20(set.CostCodeTo, set.EQTo);
    ctx.AddLimitLine(from != to ? "Serial Numbers From: " + from + "  To: " + to : "Serial Number: " + to);
  }
  if (set.Unreconciled == 0) ctx.AddLimitLine("Inactive Items Excluded");
}

}  // namespace

// Translates the shared settings record, whose field names don't match their use here: cost code
// plus EQ is the serial range, and Unreconciled means that inactive items are included. The
// category range counts as selected only at exactly 1, the serial and job ranges at any value but
// zero.
SerialLimits SerialLimits::Of(const pd::POLIMITSRecord& set) {
  SerialLimits l;
  l.items = TextRange::ItemsOf(set);
  l.categories = {set.SelectedCat == 1, Clip(set.CatFrom.str()), Clip(set.CatTo.str())};
  l.serials = {set.SelectedCostCodes != 0, Serial20(set.CostCodeFrom, set.EQFrom),
               Serial20(set.CostCodeTo, set.EQTo)};
  l.jobs = {set.SelectedJobs != 0, Clip(set.JobFrom.str()), Clip(set.JobTo.str())};
  l.includeInactive = set.Unreconciled != 0;
  return l;
}

// Not a pure query: reading the rows may repair ticket lines in the database, and the two counters
// report how many repairs worked and how many failed. The job limits are ignored.
SerialTracking ComputeSerialTracking(const SerialLimits& limits, const std::function<void()>& tick) {
  SerialTracking out;
  const SerialFiles f = ReadSerialFiles(limits);
  std::vector<SerialRow> rows = ReadRows(f, false, limits, &out.repairedLines, &out.failedRepairs, tick);
  out.items = Group(std::move(rows), f, limits);
  return out;
}

// Passes null counters to ReadRows, so nothing is repaired. Rows are collected in a map by job id,
// which also puts the jobs in id order.
std::vector<SerialJob> ComputeSerialByJob(const SerialLimits& limits, const std::function<void()>& tick) {
  const SerialFiles f = ReadSerialFiles(limits);
  std::vector<SerialRow> rows = ReadRows(f, true, limits, nullptr, nullptr, tick);
  std::map<std::string, std::vector<SerialRow>> byJob;
  for (SerialRow& row : rows) byJob[row.job].push_back(std::move(row));
  std::vector<SerialJob> out;
  pd::JCHEADERRecord job;
  data::FileManager jobs(pd::JCHEADERSchema(), job);
  for (auto& [id, jobRows] : byJob) {
    // The key field has to be set in the record before the fetch, which looks the job up by it.
    job.JobID = id;
    if (jobs.TryFetch("KeyJobID") != Status::kOk) continue;  // rows of a job not on file never print
    SerialJob j;
    j.job = id;
    j.name = Clip(job.JobName.str());
    j.items = Group(std::move(jobRows), f, limits);
    // Group may drop every row, for instance through the serial number limit; such a job is left
    // out so that it gets no empty page.
    if (!j.items.empty()) out.push_back(std::move(j));
  }
  return out;
}

void SerialTrackingReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord&) {
  ExportTitleRows(ctx, Title());
  // By job, as many columns as the rows: the item's description follows its id.
  ctx.ExportLine(ByJob()
                     ? "Item ID\tItem Description\tSerial Number\tTransaction Type\tDate\tValue\tDescription"
                     : "Item ID\tSerial Number\tTransaction Type\tDate\tValue\tDescription");
}

void SerialTrackingReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  SerialLimitLines(ctx, set, ByJob());
}

namespace {
// The work of the two reports' reading: the serialized ticket lines and invoice lines.
template <class Rec>
std::int64_t SerializedRows(const data::FileSchema& schema, const char* filter) {
  Rec rec;
  data::FileManager file(schema, rec);
  data::View view(file);
  view.Filter(filter);
  std::int64_t rows = 0;
  // If the count fails, the size of the whole file stands in for it, so progress still has a total
  // to run against.
  return view.Count(rows) == Status::kOk ? rows : RecordsIn(schema);
}

// Uses the same two filters as ReadRows, which ticks once for each of these rows before any other
// test, so the total matches the ticks.
void ExpectSerialRows(RunContext& ctx) {
  ExpectWork(ctx, SerializedRows<pd::INTKDETRecord>(pd::INTKDETSchema(), "INTD:SerialID <> 0") +
                      SerializedRows<pd::ARDETAILRecord>(pd::ARDETAILSchema(), "ARD:SerialID <> 0"));
}
}  // namespace

void SerialTrackingReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  ExpectSerialRows(ctx);
  const SerialTracking t = ComputeSerialTracking(SerialLimits::Of(set), [&] { ctx.progress().Advance(); });
  // Failures are reported in one notice and don't stop the report.
  if (t.failedRepairs > 0) {
    ctx.Notice(
        std::to_string(t.failedRepairs) +
        " serialized ticket lines with a zero extended quantity could not be corrected (Saving INTkDet).");
  }
  report::Report& r = ctx.report();
  bool firstItem = true;
  for (const SerialItem& item : t.items) {
    PrintItemHeader(ctx, item, firstItem);
    bool firstSerial = true;
    for (const SerialItem::Serial& serial : item.serials) {
      if (!firstSerial) PrintSpace(ctx);
      firstSerial = false;
      // Marks the first row of a serial number. With a purchase and a pick ticket, the purchase
      // prints in the SerialHeader band and exports the item id, while the pick ticket prints in
      // Detail and exports an empty first cell.
      bool head = true;
      for (const SerialRow& row : serial.rows) {
        SetRow(r, item, serial, row);
        r.Print(head ? "SerialHeader" : "Detail");
        ctx.Export({head ? item.item : "", serial.number, row.type, Date(row.date),
                    ExportNum(row.amount, "@n-19.2"), row.description});
        head = false;
      }
    }
  }
}

void SerialJobReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  ExpectSerialRows(ctx);
  const std::vector<SerialJob> jobs =
      ComputeSerialByJob(SerialLimits::Of(set), [&] { ctx.progress().Advance(); });
  report::Report& r = ctx.report();
  bool firstJob = true;
  for (const SerialJob& job : jobs) {
    const std::string heading = "Job: " + job.job + " - " + job.name;
    // Set before NewPage, so the header of the new page shows this job and not the one before.
    r.SetValue("JOBDESCRIPTION", heading);
    // Each job starts a page under its own header.
    if (!firstJob) r.NewPage();
    firstJob = false;
    ctx.ExportLine(heading);
    // Starts afresh for each job, so no space is printed between the job heading and its first
    // item.
    bool firstItem = true;
    for (const SerialItem& item : job.items) {
      PrintItemHeader(ctx, item, firstItem);
      for (const SerialItem::Serial& serial : item.serials) {
        for (const SerialRow& row : serial.rows) {
          SetRow(r, item, serial, row);
          // Every row uses this band, and the export repeats item id, description and serial
          // number, so each exported row can be read by itself.
          r.Print("SerialHeader");
          ctx.Export({item.item, item.description, serial.number, row.type, Date(row.date),
                      ExportNum(row.amount, "@n-19.2"), row.description});
        }
      }
    }
  }
}

namespace {
int RunSerial(bool byJob, std::optional<bool> previewing) {
  if (byJob) return PrintLimitReport<SerialJobReport>(previewing);
  return PrintLimitReport<SerialTrackingReport>(previewing);
}
}  // namespace

int PrintSerial(bool previewing) {
  // Only "J" selects the by-job report; any other value, blank included, gives tracking.
  return RunSerial(Clip(pd::POL.SortDetail.str()) == "J", previewing);
}

// Passes no preview choice, unlike PrintSerial, and always runs tracking whatever the stored sort
// setting says.
void PrintINSerial() {
  RunSerial(false, std::nullopt);
}
PLRIN_PROCEDURE(PrintINSerial);

void PrintINSerialJob() {
  RunSerial(true, std::nullopt);
}
PLRIN_PROCEDURE(PrintINSerialJob);

}  // namespace plr::in::reports
