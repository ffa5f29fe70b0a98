// ViewSerialHistory: every serial number of an item that has a history and, for the serial
// highlighted, the movements of that unit, newest first.
//
// Every record is read through a buffer of its own, so a read that fails never shows the values
// of the record read before it: a missing ticket passes its line over (whether it is posted cannot
// be told), a missing purchase layer leaves the date and value empty, and a missing vendor,
// customer or serial number shows "(not found)".
#include "plrin/items/serial_history.h"

#include <algorithm>
#include <memory>
#include <set>

#include "platform/core/text.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/procedures.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/schemas.h"

namespace plr::in {

extern const char* const kSerialHistoryWindowDefinitions;

namespace {

namespace pd = plr::plrdata;
using data::Status;
using ui::Level;

void RegisterSerialHistoryWindows() {
  auto& registry = ui::ResourceRegistry::Instance();
  // Looked up at each call, so the definitions are added only when the registry does not hold
  // them.
  if (registry.Find("ViewSerialHistory") == nullptr) {
    registry.AddText(kSerialHistoryWindowDefinitions, "serial_history.win");
  }
}

// One record buffer with the file manager that reads into it. `row` must stay declared before
// `file`, because members are initialised in that order and `file` is built on `row`. The caller
// fills the key fields of `row` and then calls Fetch, which answers false for any failure, not
// just for a missing record.
template <class R>
struct Reader {
  explicit Reader(const data::FileSchema& schema) : file(schema, row) {}
  R row;
  data::FileManager file;
  bool Fetch(std::string_view key) { return file.TryFetch(key) == Status::kOk; }
};

std::string Cut(std::string_view s, std::size_t n) {
  return std::string(core::Utf8Prefix(s, n));
}

core::Decimal Money(const core::Decimal& d) {
  return d.Round(2);
}

// The texts a ledger account line may carry as its kind: the ticket line form stores "GL Account";
// "G/L Account" is accepted too, as the 10 characters of the kind field hold it ("G/L Accoun").
bool IsLedgerAccountKind(const core::Text<10>& type) {
  return type == core::Text<10>("GL Account") || type == core::Text<10>("G/L Account");
}

// Collects the events of one item from two sources. Posted ticket lines give purchases and
// movements, and purchase layers that carry an invoice line give the sales. Build merges both into
// one list and derives the serial numbers from it, so a serial without any event does not appear.
class HistoryBuilder {
 public:
  explicit HistoryBuilder(std::string_view itemId) : itemId_(itemId), item15_(Cut(core::Clip(itemId), 15)) {}

  SerialHistory Build() {
    std::vector<SerialEvent> work;
    TicketLines(work);
    Sales(work);
    // Newest first; events of one day keep the order they were found in.
    std::stable_sort(work.begin(), work.end(),
                     [](const SerialEvent& a, const SerialEvent& b) { return a.date.value > b.date.value; });
    SerialHistory h;
    std::set<std::uint32_t> listed;
    // Goes backwards from the oldest event to the newest and takes each serial once. The sort by
    // text below is stable, so this order remains for serials with equal texts, such as several
    // that show as not found.
    for (auto it = work.rbegin(); it != work.rend(); ++it) {
      if (it->serialId == 0 || listed.count(it->serialId)) continue;
      listed.insert(it->serialId);
      h.serials.push_back({SerialText(it->serialId), it->serialId});
    }
    // Events without a serial number cannot be reached from the serial list, so they are dropped
    // here.
    std::erase_if(work, [](const SerialEvent& e) { return e.serialId == 0; });
    h.events = std::move(work);
    // Sorted by the text shown, not by the id.
    std::stable_sort(h.serials.begin(), h.serials.end(),
                     [](const SerialNumberRow& a, const SerialNumberRow& b) {
                       return core::CompareText(a.serialNo, b.serialNo) < 0;
                     });
    return h;
  }

 private:
  // Walks the item's ticket lines and turns each one that counts into an event. If the key cannot
  // be positioned, no events are added and the history is built from the sales alone.
  void TicketLines(std::vector<SerialEvent>& work) {
    Reader<pd::INTKDETRecord> lines(pd::INTKDETSchema());
    lines.row.ItemID = itemId_;
    if (lines.file.SetPrefix("KeyItemID", 1) != Status::kOk) return;
    while (lines.file.TryNext() == Status::kOk) {
      const pd::INTKDETRecord& line = lines.row;
      // Created anew for each line, so nothing of the previous ticket is left in the buffer when a
      // fetch fails.
      Reader<pd::INTICKETRecord> ticket(pd::INTICKETSchema());
      ticket.row.TicketID = line.TicketID;
      if (!ticket.Fetch("KeyTicketID") || ticket.row.Posted == 0) continue;
      // Sales are taken from the purchase layers in Sales, so a line that came from A/R is left
      // out here.
      if (line.Source == "A/R") continue;
      SerialEvent e;
      e.serialId = line.SerialID;
      e.item = item15_;
      if (line.Source == "A/P") {
        Purchase(line, e);
      } else {
        Movement(line, ticket.row, e);
      }
      // Cut after both branches, so purchases and movements obey the same limit of 70, as the
      // sales do.
      e.description = Cut(e.description, 70);
      work.push_back(std::move(e));
    }
  }

  void Purchase(const pd::INTKDETRecord& line, SerialEvent& e) {
    // A negative quantity means that the goods went back to the vendor.
    e.kind = line.Quantity.value().IsNegative() ? "Returned Purchase" : "Original Purchase";
    // The layer of this unit: the first layer of the serial that belongs to the item.
    Reader<pd::INPURCHRecord> layers(pd::INPURCHSchema());
    layers.row.SerialNo = line.SerialID;
    if (layers.file.SetPrefix("KeySerialNo", 1) == Status::kOk) {
      while (layers.file.TryNext() == Status::kOk) {
        // The key finds layers by serial id alone, so those of other items have to be passed over.
        // The search stops at the first match.
        if (layers.row.ItemID != itemId_) continue;
        e.date = layers.row.Date;
        e.value = Money(layers.row.PurchaseCost.value());
        break;
      }
    }
    Reader<pd::APVENDORRecord> vendor(pd::APVENDORSchema());
    vendor.row.VendorID = line.VendorCustomerID;
    const std::string name =
        vendor.Fetch("KeyVendorID") ? vendor.row.VendorName.str() : std::string(kNotFoundText);
    // For invoice 1001 and vendor 12 the text begins "Inv: 1001 Vendor (12)", directly followed by
    // the name. A blank invoice number leaves out the whole "Inv:" part.
    e.description =
        (line.InvoiceNo.IsBlank() ? std::string() : "Inv: " + core::Clip(line.InvoiceNo.str()) + " ") +
        "Vendor (" + std::to_string(line.VendorCustomerID) + ")" + name;
  }

  // Fills date, value, kind and description from the line and its ticket. The line's type decides
  // the wording: Add and Remove are adjustments, while Job, a ledger account, Equipment and
  // Location are pick tickets that share the "Moved from" beginning and differ in the destination.
  void Movement(const pd::INTKDETRecord& line, const pd::INTICKETRecord& ticket, SerialEvent& e) {
    e.date = ticket.Date;
    // The value here is the net sales price on the line, whereas a purchase shows the cost from
    // its layer.
    e.value = Money(line.NetSalesPrice.value());
    const std::string from =
        "Moved from Loc: " + core::Clip(line.LocationFrom.str()) + " Area: " + core::Clip(line.BinFrom.str());
    const std::string type = line.Type.str();
    if (type == "Add") {
      e.kind = "Adjustment";
      e.description =
          "Added to Loc: " + core::Clip(line.LocationTo.str()) + " Area: " + core::Clip(line.BinTo.str());
    } else if (type == "Remove") {
      e.kind = "Adjustment";
      e.description = "Removed from Loc: " + core::Clip(line.LocationFrom.str()) +
                      " Area: " + core::Clip(line.BinFrom.str());
    } else if (type == "Job") {
      e.kind = "Pick Ticket";
      e.description = from + " to Job: " + core::Clip(line.JobID.str()) + " Code: " + line.CostCode.str();
    } else if (IsLedgerAccountKind(line.Type)) {
      e.kind = "Pick Ticket";
      e.description = from + " to Account: " + line.Account.str();
    } else if (type == "Equipment") {
      e.kind = "Pick Ticket";
      e.description =
          from + " to Equip: " + core::Clip(line.EquipmentID.str()) + " Code: " + line.CostCategory.str();
    } else if (type == "Location") {
      e.kind = "Pick Ticket";
      e.description =
          from + " to Loc: " + core::Clip(line.LocationTo.str()) + " Area: " + core::Clip(line.BinTo.str());
    } else {
      // A kind this history does not know: the event with the line's own kind and no description.
      e.kind = Cut(type, 20);
    }
  }

  // Walks the item's purchase layers and adds an event for each one tied to an invoice line that
  // can be read. Each `continue` drops the unfinished event, so a layer whose line or invoice is
  // missing adds nothing.
  void Sales(std::vector<SerialEvent>& work) {
    Reader<pd::INPURCHRecord> layers(pd::INPURCHSchema());
    layers.row.ItemID = itemId_;
    if (layers.file.SetPrefix("KeyItemID", 1) != Status::kOk) return;
    while (layers.file.TryNext() == Status::kOk) {
      const pd::INPURCHRecord& layer = layers.row;
      // With a DetailID of 0 there is no invoice line to look up.
      if (layer.DetailID == 0) continue;
      SerialEvent e;
      std::string invoiceNo;
      std::uint32_t customerId = 0;
      // A reserved quantity means that the invoice is still unposted, so its line and header are
      // read from ARDETB and ARINVB; otherwise they are in ARDETAIL and ARINV. The same DetailID
      // is used as the key in either pair, so the choice of files must come first.
      if (!layer.QuantityReserved.value().IsZero()) {
        Reader<pd::ARDETBRecord> detail(pd::ARDETBSchema());
        detail.row.DetailID = layer.DetailID;
        if (!detail.Fetch("KeyDetailID")) continue;
        Reader<pd::ARINVBRecord> invoice(pd::ARINVBSchema());
        invoice.row.InvoiceID = detail.row.InvoiceID;
        if (!invoice.Fetch("KeyInvoiceID")) continue;
        e.kind = "Unposted A/R Invoice";
        invoiceNo = invoice.row.InvoiceNo.str();
        e.date = invoice.row.InvoiceDate;
        customerId = invoice.row.CustomerID;
        e.value = UnitPrice(detail.row.ExtPrice.value(), detail.row.Quantity.value());
      } else {
        Reader<pd::ARDETAILRecord> detail(pd::ARDETAILSchema());
        detail.row.DetailID = layer.DetailID;
        if (!detail.Fetch("KeyDetailID")) continue;
        Reader<pd::ARINVRecord> invoice(pd::ARINVSchema());
        invoice.row.InvoiceID = detail.row.InvoiceID;
        // An invoice found here still has to be marked as posted, or the layer is passed over.
        if (!invoice.Fetch("KeyInvoiceID") || invoice.row.Posted == 0) continue;
        e.kind = "A/R Invoice";
        invoiceNo = invoice.row.InvoiceNo.str();
        e.date = invoice.row.InvoiceDate;
        customerId = invoice.row.CustomerID;
        e.value = UnitPrice(detail.row.ExtPrice.value(), detail.row.Quantity.value());
      }
      Reader<pd::ARCUSTRecord> customer(pd::ARCUSTSchema());
      customer.row.CustomerID = customerId;
      const std::string name =
          customer.Fetch("KeyCustomerID") ? customer.row.CustomerName.str() : std::string(kNotFoundText);
      // This can be 0 for a layer without a serial number; Build removes such events afterwards.
      e.serialId = layer.SerialNo;
      e.item = item15_;
      // The cut applies to the finished text, so a long customer name loses its end while the
      // invoice number and customer id at the front are kept.
      e.description =
          Cut((core::Clip(invoiceNo).empty() ? std::string() : "Inv: " + core::Clip(invoiceNo) + " ") +
                  "Customer (" + std::to_string(customerId) + ")" + name,
              70);
      work.push_back(std::move(e));
    }
  }

  static core::Decimal UnitPrice(const core::Decimal& extended, const core::Decimal& quantity) {
    // Avoids dividing by zero; the price is then shown as 0. Otherwise 100 for 3 units gives
    // 33.33, and a credit of -50 for -2 units gives 25.
    if (quantity.IsZero()) return core::Decimal();
    return Money(extended / quantity);
  }

  // A serial whose record cannot be read still gets a row. Its events can be shown all the same,
  // since they are found by id and not by this text.
  std::string SerialText(std::uint32_t serialId) {
    Reader<pd::INSERIALRecord> serial(pd::INSERIALSchema());
    serial.row.SerialID = serialId;
    return serial.Fetch("KeySerialID") ? serial.row.SerialNo.str() : std::string(kNotFoundText);
  }

  // The full id is used for reading and comparing; the copy cut to 15 goes into the events.
  std::string itemId_;
  std::string item15_;
};

// The rows of a list the window shows from memory.
using MemoryList = ui::RowList;

// Shows two lists from memory. The history is read once, when the window opens; highlighting
// another serial only picks its events out of history_ without reading the files again.
class ViewSerialHistoryWindow : public ui::WindowManager {
 public:
  ViewSerialHistoryWindow() : WindowManager("ViewSerialHistory") {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    // Uses the item in the shared INM buffer, which must be filled before the window is run.
    history_ = BuildSerialHistory(pd::INM.ItemID.str());
    if (OpenWindow("ViewSerialHistory") != Level::kBenign) return Level::kFatal;
    ui::Window& w = window();
    w.title =
        "Serial Number History for (" + core::Clip(pd::INM.ItemID.str()) + ")" + pd::INM.Description.str();
    // The window has no help topic.
    w.helpTopic.clear();
    AddListClose(Id("?Close"));
    greenBar_ = env().Options().listGreenBar;
    serialList_ = Id("?SerialList");
    eventList_ = Id("?EventList");
    // The controls point to the members, so the rows can be filled and replaced later without
    // attaching the lists again.
    w.Ctl(serialList_).list = &serials_;
    w.Ctl(eventList_).list = &events_;
    const std::string serialPicture = "@" + w.Ctl(serialList_).format.columns.at(0).picture;
    // Adds one list row per serial in the same order. ShowSerial relies on this when it uses the
    // list's row number as an index into history_.serials.
    for (std::size_t i = 0; i < history_.serials.size(); ++i) {
      ui::ListRow row;
      row.cells.resize(1);
      row.cells[0].text = ui::FormatValue(core::Value(history_.serials[i].serialNo), serialPicture);
      // Shades the first, third, fifth row and so on; the rows between keep no colour of their
      // own.
      row.cells[0].colours.bg = i % 2 == 0 ? greenBar_ : core::kNoColour;
      serials_.rows.push_back(std::move(row));
    }
    if (!serials_.rows.empty()) {
      w.Ctl(serialList_).selected = 1;
      // Called directly so that the events of the first serial are there at opening, without
      // waiting for a selection event.
      ShowSerial(1);
    }
    return Level::kBenign;
  }

  Level TakeNewSelection() override {
    if (event().control == serialList_) ShowSerial(window().Ctl(serialList_).selected);
    return WindowManager::TakeNewSelection();
  }

  Level Kill() override {
    // Detaches the lists while the window still exists; if opening failed there is no window to
    // detach them from.
    if (HasWindow()) {
      window().Ctl(serialList_).list = nullptr;
      window().Ctl(eventList_).list = nullptr;
    }
    return WindowManager::Kill();
  }

 private:
  void ShowSerial(int row) {
    // Cleared before the range test, so a selection of 0 or one past the end leaves the event list
    // empty instead of showing the previous serial.
    events_.rows.clear();
    if (row >= 1 && row <= static_cast<int>(history_.serials.size())) {
      const auto& columns = window().Ctl(eventList_).format.columns;
      auto pic = [&](std::size_t c) { return "@" + columns.at(c).picture; };
      for (const SerialEvent& e :
           history_.EventsOf(history_.serials[static_cast<std::size_t>(row - 1)].serialId)) {
        ui::ListRow r;
        r.cells.resize(4);
        r.cells[0].text = ui::FormatValue(core::Value(e.kind), pic(0));
        r.cells[1].text = ui::FormatValue(core::Value(static_cast<std::int64_t>(e.date.value)), pic(1));
        r.cells[2].text = ui::FormatValue(core::Value(e.value), pic(2));
        r.cells[3].text = ui::FormatValue(core::Value(e.description), pic(3));
        // The row has not been added yet, so the current size is its index, and the shading starts
        // afresh with the first row for each serial.
        const core::Colour bg = events_.rows.size() % 2 == 0 ? greenBar_ : core::kNoColour;
        for (auto& cell : r.cells) cell.colours.bg = bg;
        events_.rows.push_back(std::move(r));
      }
    }
    // The old selection could lie beyond the new rows, so it goes back to the first one, or to 0
    // when there are none.
    window().Ctl(eventList_).selected = events_.rows.empty() ? 0 : 1;
    window().Touch();
  }

  SerialHistory history_;
  MemoryList serials_;
  MemoryList events_;
  int serialList_ = 0;
  int eventList_ = 0;
  core::Colour greenBar_ = core::kNoColour;
};

}  // namespace

// Returns copies in the order of `events`, which Build leaves newest first. An unknown id gives an
// empty list.
std::vector<SerialEvent> SerialHistory::EventsOf(std::uint32_t serialId) const {
  std::vector<SerialEvent> out;
  for (const auto& e : events) {
    if (e.serialId == serialId) out.push_back(e);
  }
  return out;
}

// The builder makes its own copy of the id, and the result holds no reference to it or to the
// files.
SerialHistory BuildSerialHistory(std::string_view itemId) {
  return HistoryBuilder(itemId).Build();
}

void ViewSerialHistory() {
  RegisterSerialHistoryWindows();
  ViewSerialHistoryWindow().Run();
}
PLRIN_PROCEDURE(ViewSerialHistory);

}  // namespace plr::in
