/*
 * Describes the ticket tables to the data layer: batches, ticket headers, ticket lines, assembly
 * headers, stock per place, serial numbers and purchase layers. Headers, lines and assembly
 * headers each exist in two file sets, so one builder function per kind serves both and keeps
 * their fields alike. The public functions call these builders or list their fields directly, and
 * each keeps its result in a static that is built once and shared by all threads.
 */
#include "suite/plrdata/files/inventory_tickets.h"

#include "suite/plrdata/files/schema_util.h"

namespace plr::plrdata {

using data::KeyPrimary;
using data::KeyUnique;

namespace {

// Ticket headers of either file set; only the first set has the key by posted flag.
data::FileSchema BuildTicketHeader(const char* file, const char* prefix, const char* label, bool postedKey) {
  using Rec = INTICKETRecord;
  data::SchemaBuilder<Rec> b(file, prefix);
  // KeyBatchID carries TicketID as its second column, so the tickets of one batch come in ticket
  // order: tickets 7 and 12 of batch 3 have the entries (3, 7) and (3, 12).
  b.Label(label)
      .PLR_FIELD(TicketID)
      .PLR_FIELD(TicketNumber)
      .PLR_FIELD(BatchID)
      .PLR_FIELD(Description)
      .PLR_FIELD(Reserved66)
      .PLR_FIELD(Posted)
      .PLR_FIELD(Reserved75)
      .PLR_FIELD(UserID)
      .PLR_FIELD(Date)
      .PLR_FIELD(DefaultLocFrom)
      .PLR_FIELD(DefaultType)
      .PLR_FIELD(DefaultLocTo)
      .PLR_FIELD(DefaultJobID)
      .PLR_FIELD(DefaultEquipmentID)
      .PLR_FIELD(DefaultAccount)
      .PLR_FIELD(Reserved156)
      .PLR_FIELD(Reserved166)
      .PLR_FIELD(FiscalPeriod)
      .PLR_FIELD(PeriodText)
      .PLR_FIELD(Status)
      .PLR_FIELD(Type)
      .Key("KeyTicketID", {"TicketID"}, KeyUnique | KeyPrimary)
      .Key("KeyBatchID", {"BatchID", "TicketID"});
  // The chain is broken off above so that this key can depend on the file. Key changes b itself,
  // so its result can be dropped here. Code that names KeyPosted can use it with INTICKET only, as
  // INTICKB is built without it.
  if (postedKey) b.Key("KeyPosted", {"Posted"});
  return b.AutoNumber("TicketID").Build();
}

// Ticket lines of either file set; only the first set has the key by item.
template <class Rec>
data::FileSchema BuildTicketLine(const char* file, const char* prefix, const char* label, bool itemKey) {
  // The record type is a template parameter because the two line files pass different ones. Each
  // type needs every field listed below, so a field added here has to be added to both records.
  data::SchemaBuilder<Rec> b(file, prefix);
  b.Label(label)
      .PLR_FIELD(TicketID)
      .PLR_FIELD(DetailID)
      .PLR_FIELD(AssemblyID)
      .PLR_FIELD(Type)
      .PLR_FIELD(Reserved22)
      .PLR_FIELD(LocationFrom)
      .PLR_FIELD(BinFrom)
      .PLR_FIELD(LocationTo)
      .PLR_FIELD(BinTo)
      .PLR_FIELD(JobID)
      .PLR_FIELD(CostCode)
      .PLR_FIELD(ChangeOrder)
      .PLR_FIELD(ChangeOrderID)
      .PLR_FIELD(EquipmentID)
      .PLR_FIELD(CostCategory)
      .PLR_FIELD(ItemID)
      .PLR_FIELD(Quantity)
      .PLR_FIELD(ExtQuantity)
      .PLR_FIELD(UnitCost)
      .PLR_FIELD(NetSalesPrice)
      .PLR_FIELD(Account)
      .PLR_FIELD(SerialID)
      .PLR_FIELD(ValueType)
      .PLR_FIELD(VendorCustomerID)
      .PLR_FIELD(Source)
      .PLR_FIELD(GLTransID)
      .PLR_FIELD(CostOfGoodsSold)
      .PLR_FIELD(UnitName)
      .PLR_FIELD(InvoiceNo)
      .PLR_FIELD(Filled)
      .PLR_FIELD(CSDetailID)
      .Key("KeyTicketID", {"TicketID"})
      .Key("KeyDetailID", {"DetailID"}, KeyUnique | KeyPrimary)
      .Key("KeyAssemblyID", {"AssemblyID"});
  // Finding ticket lines by item through a key works on INTKDET only; INTKDETB passes false and
  // has no KeyItemID.
  if (itemKey) b.Key("KeyItemID", {"ItemID"});
  // DetailID, not TicketID, is numbered by the file: a line gets its own number, while its
  // TicketID has to be set to that of the header it belongs to.
  return b.AutoNumber("DetailID").Build();
}

// Builds the assembly headers of either file set with the same fields and keys, so unlike the
// ticket builders it needs no switch. KeyTicketID is not marked unique, since one ticket may hold
// several assemblies; RecordID identifies each.
data::FileSchema BuildAssemblyHeader(const char* file, const char* prefix, const char* label) {
  using Rec = INASHDRecord;
  return data::SchemaBuilder<Rec>(file, prefix)
      .Label(label)
      .PLR_FIELD(RecordID)
      .PLR_FIELD(TicketID)
      .PLR_FIELD(ItemID)
      .PLR_FIELD(Quantity)
      .PLR_FIELD(Location)
      .PLR_FIELD(Bin)
      .PLR_FIELD(SerialID)
      .PLR_FIELD(Reserved65)
      .PLR_FIELD(DetailType)
      .PLR_FIELD(JobID)
      .PLR_FIELD(CostCode)
      .PLR_FIELD(EquipmentID)
      .PLR_FIELD(CostCategory)
      .PLR_FIELD(Account)
      .PLR_FIELD(Bundle)
      .PLR_FIELD(Filled)
      .PLR_FIELD(Expanded)
      .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
      .Key("KeyTicketID", {"TicketID"})
      .AutoNumber("RecordID")
      .Build();
}

}  // namespace

const data::FileSchema& INBATCHSchema() {
  using Rec = INBATCHRecord;
  static const data::FileSchema schema = [] {
    // No AutoNumber is declared here, unlike in the other schemas of this group, so the code that
    // adds a batch has to supply BatchID. SortID is unique as well: a new batch needs a value
    // there that no other batch holds, and reordering batches must not give two of them the same
    // one.
    return data::SchemaBuilder<Rec>("INBATCH", "INB")
        .Label("INBatch")
        .PLR_FIELD(BatchID)
        .PLR_FIELD(Reserved2)
        .PLR_FIELD(UserID)
        .PLR_FIELD(Description)
        .PLR_FIELD(Secure)
        .PLR_FIELD(InUseUserID)
        .PLR_FIELD(Proofed)
        .PLR_FIELD(Repeating)
        .PLR_FIELD(Frequency)
        .PLR_FIELD(DateLastPosting)
        .PLR_FIELD(DefaultDetailType)
        .PLR_FIELD(SortID)
        .PLR_FIELD(ReInsert)
        .Key("KeyBatchID", {"BatchID"}, KeyUnique | KeyPrimary)
        .Key("KeySortID", {"SortID"}, KeyUnique)
        .Build();
  }();
  return schema;
}

const data::FileSchema& INTICKETSchema() {
  static const data::FileSchema schema = BuildTicketHeader("INTICKET", "INT", "INTicket", true);
  return schema;
}

const data::FileSchema& INTICKBSchema() {
  // INTICKB is described through the same INTICKETRecord fields as INTICKET, so a change to the
  // shared builder alters both tables.
  static const data::FileSchema schema = BuildTicketHeader("INTICKB", "INTB", "INTickB", false);
  return schema;
}

const data::FileSchema& INTKDETSchema() {
  static const data::FileSchema schema = BuildTicketLine<INTKDETRecord>("INTKDET", "INTD", "INTkDet", true);
  return schema;
}

const data::FileSchema& INTKDETBSchema() {
  static const data::FileSchema schema =
      BuildTicketLine<INTKDETBRecord>("INTKDETB", "INTDB", "INTkDetB", false);
  return schema;
}

const data::FileSchema& INASHDSchema() {
  static const data::FileSchema schema = BuildAssemblyHeader("INASHD", "INAH", "INAsHd");
  return schema;
}

const data::FileSchema& INASHDBSchema() {
  static const data::FileSchema schema = BuildAssemblyHeader("INASHDB", "INAHB", "INAsHdB");
  return schema;
}

const data::FileSchema& INITEMSchema() {
  using Rec = INITEMRecord;
  // Stock is kept in one row per item, location and bin: "BOLT-10" in bins A1 and A2 of one
  // location has two rows, and more stock for A1 belongs in the existing row. The total for an
  // item is the sum over its KeyItemID rows. KeyLocBin serves the opposite question, which items
  // lie in a given bin. RecordID is numbered by the file but is not the primary key.
  static const data::FileSchema schema =
      data::SchemaBuilder<Rec>("INITEM", "INI")
          .Label("INItem")
          .PLR_FIELD(RecordID)
          .PLR_FIELD(ItemID)
          .PLR_FIELD(LocationID)
          .PLR_FIELD(BinID)
          .PLR_FIELD(Quantity)
          .PLR_FIELD(Committed)
          .Key("KeyItemID", {"ItemID"})
          .Key("KeyItemLocBin", {"ItemID", "LocationID", "BinID"}, KeyUnique | KeyPrimary)
          .Key("KeyLocBin", {"LocationID", "BinID"})
          .Key("KeyRecordID", {"RecordID"}, KeyUnique)
          .AutoNumber("RecordID")
          .Build();
  return schema;
}

const data::FileSchema& INSERIALSchema() {
  using Rec = INSERIALRecord;
  static const data::FileSchema schema = [] {
    // SerialID identifies the row; KeySerialNo is not marked KeyUnique, so a lookup by the printed
    // number should not count on a single match.
    return data::SchemaBuilder<Rec>("INSERIAL", "INS")
        .Label("INSerial")
        .PLR_FIELD(SerialID)
        .PLR_FIELD(SerialNo)
        .Key("KeySerialID", {"SerialID"}, KeyUnique | KeyPrimary)
        .Key("KeySerialNo", {"SerialNo"})
        .AutoNumber("SerialID")
        .Build();
  }();
  return schema;
}

const data::FileSchema& INPURCHSchema() {
  using Rec = INPURCHRecord;
  static const data::FileSchema schema = [] {
    // Each row is one purchase layer with its own quantity and cost, so an item usually has
    // several. KeyItemDate orders an item's layers by date, which lets code walk them in purchase
    // order; layers of the same item and date share a key value, and PurchaseID tells them apart.
    return data::SchemaBuilder<Rec>("INPURCH", "INPU")
        .Label("INPurch")
        .PLR_FIELD(ItemID)
        .PLR_FIELD(PurchaseID)
        .PLR_FIELD(Date)
        .PLR_FIELD(Quantity)
        .PLR_FIELD(UnitCost)
        .PLR_FIELD(PurchaseCost)
        .PLR_FIELD(SerialNo)
        .PLR_FIELD(LocationID)
        .PLR_FIELD(BinID)
        .PLR_FIELD(QuantityUsed)
        .PLR_FIELD(QuantityReserved)
        .PLR_FIELD(Status)
        .PLR_FIELD(DetailID)
        .PLR_FIELD(PackingSlipQty)
        .PLR_FIELD(PODetailID)
        .Key("KeyItemID", {"ItemID"})
        .Key("KeyItemDate", {"ItemID", "Date"})
        .Key("KeySerialNo", {"SerialNo"})
        // Layer ids are drawn from the file's numbering by the posting that creates the layers.
        .Key("KeyPurchaseID", {"PurchaseID"}, KeyUnique | KeyPrimary)
        .AutoNumber("PurchaseID")
        .Build();
  }();
  return schema;
}

}  // namespace plr::plrdata
