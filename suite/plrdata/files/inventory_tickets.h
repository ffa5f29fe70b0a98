// Inventory transaction files: batches, ticket headers, ticket lines and assembly headers (in two
// file sets), stock by item, location and area, serial numbers and purchase cost layers.
//
// The second file set (INTICKB, INTKDETB, INASHDB) has the layouts of the first; its line file keeps
// the value per unit as a decimal instead of a REAL and has no key by item, and its header file has
// no key by posted flag. Each file of either set is its own table.
//
// Fields that the layouts number but do not name are kept under the name Reserved<offset>, so that
// the field numbers of a record (used by the forms' field history) are the schema's field positions
// counted from 1. Unnamed stretches without a field number are not stored.
#pragma once

#include <cstdint>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "platform/core/text.h"
#include "platform/data/schema.h"

namespace plr::plrdata {

// Batch number reserved for inventory adjustments (a ticket header in this batch is an adjustment).
inline constexpr std::uint16_t kAdjustmentBatchID = 65534;

// INBATCH (INB): a batch of pick tickets; serves both file sets.
struct INBATCHRecord {
  std::uint16_t BatchID = 0;
  std::uint16_t Reserved2 = 0;
  core::Text<10> UserID;
  core::Text<25> Description;
  std::uint8_t Secure = 0;
  core::Text<3> InUseUserID;
  std::uint8_t Proofed = 0;
  std::uint8_t Repeating = 0;
  core::Dec<3, 0> Frequency;
  core::Date DateLastPosting;
  core::Text<10> DefaultDetailType;
  std::uint32_t SortID = 0;
  std::uint8_t ReInsert = 0;
};

// INTICKET (INT) and INTICKB (INTB): a ticket header, or an adjustment in batch 65534.
struct INTICKETRecord {
  std::uint32_t TicketID = 0;
  core::Text<10> TicketNumber;
  std::uint16_t BatchID = 0;
  core::Text<50> Description;
  core::Dec<15, 4> Reserved66;
  std::uint8_t Posted = 0;
  core::Text<12> Reserved75;
  core::Text<3> UserID;
  core::Date Date;
  core::Text<10> DefaultLocFrom;
  core::Text<10> DefaultType;
  core::Text<10> DefaultLocTo;
  core::Text<10> DefaultJobID;
  core::Text<10> DefaultEquipmentID;
  core::Text<12> DefaultAccount;
  core::Text<10> Reserved156;
  core::Text<14> Reserved166;
  std::uint16_t FiscalPeriod = 0;
  core::Text<5> PeriodText;
  std::uint8_t Status = 0;
  core::Text<1> Type;
};
using INTICKBRecord = INTICKETRecord;

// INTKDET (INTD) and INTKDETB (INTDB): a ticket line. UnitCostT is the type of the value per unit:
// REAL in the first set, DECIMAL(15,4) in the second.
template <class UnitCostT>
struct TicketLineRecord {
  std::uint32_t TicketID = 0;
  std::uint32_t DetailID = 0;
  std::uint32_t AssemblyID = 0;
  core::Text<10> Type;
  std::uint32_t Reserved22 = 0;
  core::Text<10> LocationFrom;
  core::Text<10> BinFrom;
  core::Text<10> LocationTo;
  core::Text<10> BinTo;
  core::Text<10> JobID;
  core::Text<14> CostCode;
  core::Text<10> ChangeOrder;
  std::uint32_t ChangeOrderID = 0;
  core::Text<10> EquipmentID;
  core::Text<10> CostCategory;
  core::Text<25> ItemID;
  core::Dec<15, 4> Quantity;
  core::Dec<15, 4> ExtQuantity;
  UnitCostT UnitCost{};
  core::Dec<15, 4> NetSalesPrice;
  core::Text<12> Account;
  std::uint32_t SerialID = 0;
  core::Text<10> ValueType;
  std::uint32_t VendorCustomerID = 0;
  core::Text<3> Source;
  std::uint32_t GLTransID = 0;
  core::Dec<15, 2> CostOfGoodsSold;
  core::Text<8> UnitName;
  core::Text<30> InvoiceNo;
  std::uint8_t Filled = 0;
  std::uint32_t CSDetailID = 0;
};
using INTKDETRecord = TicketLineRecord<double>;
using INTKDETBRecord = TicketLineRecord<core::Dec<15, 4>>;

// INASHD (INAH) and INASHDB (INAHB): an assembly to be built on a ticket.
struct INASHDRecord {
  std::uint32_t RecordID = 0;
  std::uint32_t TicketID = 0;
  core::Text<25> ItemID;
  core::Dec<15, 2> Quantity;
  core::Text<10> Location;
  core::Text<10> Bin;
  std::uint32_t SerialID = 0;
  std::uint8_t Reserved65 = 0;
  core::Text<11> DetailType;
  // Where a bundle header's components go when its pick ticket is posted, by DetailType: the
  // ledger account, the job and cost code, or the equipment and cost category (the stretch of the
  // layout that the library making bundle headers writes; the assembly form leaves it alone).
  core::Text<10> JobID;
  core::Text<14> CostCode;
  core::Text<10> EquipmentID;
  core::Text<10> CostCategory;
  core::Text<12> Account;
  std::uint8_t Bundle = 0;
  std::uint8_t Filled = 0;
  std::uint8_t Expanded = 0;
};
using INASHDBRecord = INASHDRecord;

// INITEM (INI): quantity on hand and committed per item, location and area.
struct INITEMRecord {
  std::uint32_t RecordID = 0;
  core::Text<25> ItemID;
  core::Text<10> LocationID;
  core::Text<10> BinID;
  core::Dec<15, 4> Quantity;
  core::Dec<15, 4> Committed;
};

// INSERIAL (INS): a serial number.
struct INSERIALRecord {
  std::uint32_t SerialID = 0;
  core::Text<40> SerialNo;
};

// INPURCH (INPU): a purchase cost layer of an item.
struct INPURCHRecord {
  core::Text<25> ItemID;
  std::uint32_t PurchaseID = 0;
  core::Date Date;
  core::Dec<15, 4> Quantity;
  double UnitCost = 0;
  core::Dec<15, 4> PurchaseCost;
  std::uint32_t SerialNo = 0;
  core::Text<10> LocationID;
  core::Text<10> BinID;
  core::Dec<15, 4> QuantityUsed;
  core::Dec<15, 4> QuantityReserved;
  core::Text<1> Status;
  std::uint32_t DetailID = 0;
  core::Dec<15, 4> PackingSlipQty;
  std::uint32_t PODetailID = 0;
};

const data::FileSchema& INBATCHSchema();
const data::FileSchema& INTICKETSchema();
const data::FileSchema& INTICKBSchema();
const data::FileSchema& INTKDETSchema();
const data::FileSchema& INTKDETBSchema();
const data::FileSchema& INASHDSchema();
const data::FileSchema& INASHDBSchema();
const data::FileSchema& INITEMSchema();
const data::FileSchema& INSERIALSchema();
const data::FileSchema& INPURCHSchema();

}  // namespace plr::plrdata
