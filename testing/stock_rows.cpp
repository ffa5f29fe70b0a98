/*
 * Writes and reads inventory rows, binding a local record to a file manager for the length of a
 * call. Commitments live in two places, the stock row and the item's own row, and the writers keep
 * both in step: AddStock raises the item's total, while AddItem starts from the stock rows already
 * on file. Items and their stock can therefore be added in either order. The readers fetch by key
 * and answer an empty optional or a marker value when the fetch fails.
 */
#include "testing/stock_rows.h"

#include "platform/core/datetime.h"

namespace plr::testlib {

namespace pd = plr::plrdata;
using data::Status;

void AddLocation(const std::string& id, const std::string& description) {
  StockRows::InsertRow<pd::INLOCRecord>(pd::INLOCSchema(), [&](pd::INLOCRecord& row) {
    row.LocationID = id;
    row.Description = description;
  });
}

// The fetch comes first so that fields `change` leaves alone keep their stored values. A failed
// assertion returns from this function only; the calling test goes on, marked as failed.
void ChangeItem(const std::string& id, const std::function<void(pd::INMASTERRecord&)>& change) {
  pd::INMASTERRecord item;
  data::FileManager items(pd::INMASTERSchema(), item);
  item.ItemID = id;
  ASSERT_EQ(items.TryFetch("KeyItemID"), data::Status::kOk) << id;
  change(item);
  ASSERT_EQ(items.TryUpdate(), data::Status::kOk) << id;
}

void AddArea(const std::string& location, const std::string& bin, const std::string& description) {
  StockRows::InsertRow<pd::INBINRecord>(pd::INBINSchema(), [&](pd::INBINRecord& row) {
    row.LocationID = location;
    row.BinID = bin;
    row.Description = description;
  });
}

void StockRows::AddItem(const std::string& id, bool serialized, const std::string& location,
                        const std::string& bin) {
  InsertRow<pd::INMASTERRecord>(pd::INMASTERSchema(), [&](pd::INMASTERRecord& row) {
    row.ItemID = id;
    row.Description = id + " description";
    row.Unit = "EA";
    row.Active = 1;
    row.AssemblyType = "N";
    row.Serialized = serialized ? 1 : 0;
    row.Location = location;
    row.Bin = bin;
    // The two costs differ, so a test can tell which of them a calculation used.
    row.StandardCost = 2.5;
    row.LastCost = core::Decimal::FromString("3.25");
    // Sums the commitments of stock rows added before their item: with rows committing 2 and 3 the
    // item starts at 5. AddStock could not pass those on, since MoveItemCommitted skips an item
    // that is not on file.
    pd::INITEMRecord stock;
    data::FileManager stocks(pd::INITEMSchema(), stock);
    stock.ItemID = id;
    if (stocks.SetPrefix("KeyItemID", 1) == Status::kOk) {
      while (stocks.TryNext() == Status::kOk) row.Committed = row.Committed.value() + stock.Committed.value();
    }
  });
}

namespace {

// Adds `amount` to the item's INM:Committed when the item is on file.
void MoveItemCommitted(const std::string& item, const core::Decimal& amount) {
  // A zero amount, AddStock's default, leaves the item's row untouched.
  if (amount.IsZero()) return;
  pd::INMASTERRecord row;
  data::FileManager file(pd::INMASTERSchema(), row);
  row.ItemID = item;
  // Not an error: stock may be added ahead of its item, and AddItem then picks up the commitment.
  if (file.TryFetch("KeyItemID") != Status::kOk) return;
  row.Committed = row.Committed.value() + amount;
  EXPECT_EQ(file.Update(), Status::kOk) << data::LastError().Message();
}

// The item's row (none when it is not on file).
std::optional<pd::INMASTERRecord> ItemRow(const std::string& item) {
  pd::INMASTERRecord row;
  data::FileManager file(pd::INMASTERSchema(), row);
  row.ItemID = item;
  if (file.TryFetch("KeyItemID") != Status::kOk) return std::nullopt;
  return row;
}

}  // namespace

// With "BOLT" on file at 0 committed, a row with 5 on hand and 2 committed takes the item's total
// to 2. Only the commitment is carried over; the on-hand quantity stays on the stock row.
void StockRows::AddStock(const std::string& item, const std::string& location, const std::string& bin,
                         const std::string& onHand, const std::string& committed) {
  InsertRow<pd::INITEMRecord>(pd::INITEMSchema(), [&](pd::INITEMRecord& row) {
    row.ItemID = item;
    row.LocationID = location;
    row.BinID = bin;
    row.Quantity = core::Decimal::FromString(onHand);
    row.Committed = core::Decimal::FromString(committed);
  });
  MoveItemCommitted(item, core::Decimal::FromString(committed));
}

// No stock row changes, so the item's total then exceeds the sum of its rows by this amount, and
// ExpectInvariant has to be given it. Nothing happens when the item is not on file.
void StockRows::AddOtherCommitment(const std::string& item, const std::string& committed) {
  MoveItemCommitted(item, core::Decimal::FromString(committed));
}

std::uint32_t StockRows::AddLayer(const std::string& item, const std::string& location,
                                  const std::string& bin, const std::string& quantity, double unitCost,
                                  const std::string& serial, std::int32_t date) {
  // Stays 0 without a serial text, and is then stored in the layer as it is.
  std::uint32_t serialId = 0;
  if (!serial.empty()) {
    pd::INSERIALRecord s;
    data::FileManager serials(pd::INSERIALSchema(), s);
    s.SerialNo = serial;
    // The serial row goes in before the layer because the layer stores its SerialID, which is read
    // back after this insert.
    EXPECT_EQ(serials.Insert(), Status::kOk) << data::LastError().Message();
    serialId = s.SerialID;
  }
  pd::INPURCHRecord row;
  data::FileManager file(pd::INPURCHSchema(), row);
  row.ItemID = item;
  // A date of 0 stands for the default, 2 January 2025.
  row.Date = date != 0 ? core::Date(date) : core::Date(core::MakeDate(1, 2, 2025));
  row.Quantity = core::Decimal::FromString(quantity);
  row.UnitCost = unitCost;
  row.SerialNo = serialId;
  row.LocationID = location;
  row.BinID = bin;
  EXPECT_EQ(file.Insert(), Status::kOk) << data::LastError().Message();
  return serialId;
}

void StockRows::SetSystem(std::uint8_t autoTicket, std::uint32_t nextTicket, std::uint8_t autoPO,
                          std::uint32_t nextPO, const std::string& costing) {
  pd::SYSTEMSRecord row;
  data::FileManager file(pd::SYSTEMSSchema(), row);
  // Reading the first row in file order also loads it into `row`, so the update below keeps the
  // fields not set here. An empty file leads to an insert instead.
  const bool exists = file.SetFileOrder() == Status::kOk && file.TryNext() == Status::kOk;
  row.CompanyName = "Pallaro Supply";
  row.AutoTicketNumber = autoTicket;
  row.NextTicketNumber = nextTicket;
  row.AutoPONumber = autoPO;
  row.NextPONumber = nextPO;
  row.CostingMethod = costing;
  ASSERT_EQ(exists ? file.Update() : file.Insert(), Status::kOk) << data::LastError().Message();
}

// Unlike AddItem, this does not sum existing commitments, so stock rows that carry one belong
// after the bundle.
void StockRows::AddBundle(const std::string& id, const std::string& location, const std::string& bin,
                          bool distributes) {
  InsertRow<pd::INMASTERRecord>(pd::INMASTERSchema(), [&](pd::INMASTERRecord& row) {
    row.ItemID = id;
    row.Description = id + " description";
    row.Unit = "EA";
    row.Active = 1;
    row.AssemblyType = "B";
    row.DistributeComponents = distributes ? 1 : 0;
    row.Location = location;
    row.Bin = bin;
  });
}

// Neither item is looked up, so parent and member can be added before or after this row.
void StockRows::AddComponent(const std::string& parent, const std::string& member, double quantity) {
  InsertRow<pd::INASMBLYRecord>(pd::INASMBLYSchema(), [&](pd::INASMBLYRecord& row) {
    row.ItemID = parent;
    row.MemberItemID = member;
    row.Quantity = quantity;
  });
}

void StockRows::AddNote(const std::string& fileName, const std::string& owner) {
  InsertRow<pd::NOTESRecord>(pd::NOTESSchema(), [&](pd::NOTESRecord& row) {
    row.Filename = fileName;
    row.EntityID = owner;
    row.Heading = "note";
  });
}

// All three parts of the key must match. A fetch that fails for another reason also answers
// nullopt, so it looks like a missing row.
std::optional<pd::INITEMRecord> StockRows::StockRow(const std::string& item, const std::string& location,
                                                    const std::string& bin) {
  pd::INITEMRecord row;
  data::FileManager file(pd::INITEMSchema(), row);
  row.ItemID = item;
  row.LocationID = location;
  row.BinID = bin;
  if (file.TryFetch("KeyItemLocBin") != Status::kOk) return std::nullopt;
  return row;
}

core::Decimal StockRows::Committed(const std::string& item, const std::string& location,
                                   const std::string& bin) {
  const std::optional<pd::INITEMRecord> row = StockRow(item, location, bin);
  // The marker lets a test compare a plain number: a missing row shows up as -999, not as 0
  // committed.
  return row ? core::Decimal(row->Committed) : core::Decimal(-999);
}

core::Decimal StockRows::ItemCommitted(const std::string& item) {
  const std::optional<pd::INMASTERRecord> row = ItemRow(item);
  return row ? core::Decimal(row->Committed) : core::Decimal(-999);
}

// The helpers that add items and stock leave OnHand alone; a test that needs it on the item can
// set it with ChangeItem.
core::Decimal StockRows::ItemAvailable(const std::string& item) {
  const std::optional<pd::INMASTERRecord> row = ItemRow(item);
  return row ? core::Decimal(row->OnHand) - core::Decimal(row->Committed) : core::Decimal(-999);
}

bool StockRows::StockRowExists(const std::string& item, const std::string& location, const std::string& bin) {
  return StockRow(item, location, bin).has_value();
}

// Looks up by the serial row's id as AddLayer answers it, not by the serial text. "?" means no
// layer was found, which keeps that apart from the empty status of a free one.
std::pair<std::string, std::uint32_t> StockRows::LayerHolder(std::uint32_t serialId) {
  pd::INPURCHRecord row;
  data::FileManager file(pd::INPURCHSchema(), row);
  row.SerialNo = serialId;
  if (file.TryFetch("KeySerialNo") != Status::kOk) return {"?", 0};
  return {row.Status.str(), row.DetailID};
}

}  // namespace plr::testlib
