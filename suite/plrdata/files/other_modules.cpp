/*
 * Defines the tables of the other modules as the inventory library sees them, one function to a
 * file. A function builds its schema on the first call, keeps it in a local static and returns a
 * reference to that one object from then on. Headers and lines are separate files joined by a
 * number that both carry, and a key on that number exists only where the schema lists one.
 * Receivables and cash sales have posted and unposted files with different fields, so code for one
 * cannot simply be pointed at the other. AutoNumber appears only on the purchase order files and
 * GLTRANS; elsewhere the schema leaves the key value to whoever writes the row.
 */
#include "suite/plrdata/files/other_modules.h"

#include "suite/plrdata/files/schema_util.h"

namespace plr::plrdata {

using data::KeyPrimary;
using data::KeyUnique;

// --- purchasing ---

const data::FileSchema& POMASTERSchema() {
  using Rec = POMASTERRecord;
  // POID is the only key, so finding an order by its PONumber or VendorID means reading through
  // the file. The number that POID receives is what the order's lines in PODETAIL carry.
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("POMASTER", "POM")
        .Label("POMaster")
        .PLR_FIELD(POID)
        .PLR_FIELD(VendorID)
        .PLR_FIELD(OrderedBy)
        .PLR_FIELD(EntryDate)
        .PLR_FIELD(PONumber)
        .PLR_FIELD(StatusCode)
        .PLR_FIELD(PODate)
        .PLR_FIELD(Total)
        .PLR_FIELD(OpenTotal)
        .PLR_FIELD(OrderFlag1)
        .PLR_FIELD(OrderFlag2)
        .Key("KeyPOID", {"POID"}, KeyUnique | KeyPrimary)
        .AutoNumber("POID")
        .Build();
  }();
  return schema;
}

// DetailID is unique across all orders, not just within one, so it finds a line without its POID.
// There is no key on POID, and collecting the lines of one order therefore has to test POID row by
// row.
const data::FileSchema& PODETAILSchema() {
  using Rec = PODETAILRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("PODETAIL", "POD")
        .Label("PODetail")
        .PLR_FIELD(POID)
        .PLR_FIELD(DetailID)
        .PLR_FIELD(ItemID)
        .PLR_FIELD(Description)
        .PLR_FIELD(Quantity)
        .PLR_FIELD(ReceivedNotInvoiced)
        .PLR_FIELD(UnitPrice)
        .PLR_FIELD(ExtPrice)
        .PLR_FIELD(OpenAmount)
        .PLR_FIELD(PurchaseUnit)
        .PLR_FIELD(LineType)
        .PLR_FIELD(LineFlag)
        .PLR_FIELD(Catalog)
        .PLR_FIELD(Location)
        .PLR_FIELD(Bin)
        .PLR_FIELD(StockQuantity)
        .PLR_FIELD(LineNo)
        .Key("KeyDetailID", {"DetailID"}, KeyUnique | KeyPrimary)
        .AutoNumber("DetailID")
        .Build();
  }();
  return schema;
}

// --- payables ---

const data::FileSchema& APVENDORSchema() {
  using Rec = APVENDORRecord;
  // The chain stops after Contact because UserDefinedFields takes the builder itself and hands it
  // back for the key to be added. UD1 to UD15 come last in the record, so the call has to stay
  // after the named fields for the two orders to agree.
  static const data::FileSchema schema = [] {
    data::SchemaBuilder<Rec> b("APVENDOR", "APV");
    b.Label("APVendor")
        .PLR_FIELD(VendorID)
        .PLR_FIELD(VendorName)
        .PLR_FIELD(Address)
        .PLR_FIELD(Address2)
        .PLR_FIELD(City)
        .PLR_FIELD(State)
        .PLR_FIELD(Zip)
        .PLR_FIELD(Phone)
        .PLR_FIELD(Email)
        .PLR_FIELD(Contact);
    return detail::UserDefinedFields(b).Key("KeyVendorID", {"VendorID"}, KeyUnique | KeyPrimary).Build();
  }();
  return schema;
}

// The one key is not unique, so the file accepts two rows with the same vendor and invoice number,
// and a reader must be ready for more than one match. With VendorID as its leading part, the key
// also brings a vendor's invoices together.
const data::FileSchema& APINVSchema() {
  using Rec = APINVRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("APINV", "API")
        .Label("APInv")
        .PLR_FIELD(FiscalPeriod)
        .PLR_FIELD(JournalNo)
        .PLR_FIELD(VendorID)
        .PLR_FIELD(InvoiceNo)
        .PLR_FIELD(InvoiceDate)
        .Key("KeyVendorInvoiceNo", {"VendorID", "InvoiceNo"})
        .Build();
  }();
  return schema;
}

// --- general ledger ---

const data::FileSchema& GLMASTERSchema() {
  using Rec = GLMASTERRecord;
  // Account is text, so accounts sort by character: "1000" comes before "200".
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("GLMASTER", "GLM")
        .Label("GLMaster")
        .PLR_FIELD(Account)
        .PLR_FIELD(Description)
        .Key("KeyAccount", {"Account"}, KeyUnique | KeyPrimary)
        .Build();
  }();
  return schema;
}

// The true in KeyPart turns the order round, so a forward read starts at the latest period: 3,
// then 2, then 1. Code that takes the first row as the newest period depends on this.
const data::FileSchema& GLFISCALSchema() {
  using Rec = GLFISCALRecord;
  static const data::FileSchema schema =
      data::SchemaBuilder<Rec>("GLFISCAL", "GLF")
          .Label("GLFiscal")
          .PLR_FIELD(FiscalPeriod)
          .PLR_FIELD(Description)
          .PLR_FIELD(PeriodText)
          .Key("KeyFiscalPeriodDown", {data::KeyPart("FiscalPeriod", true)}, KeyUnique | KeyPrimary)
          .Build();
  return schema;
}

// One journal can have many transactions, hence a JournalNo key that is not unique. FiscalPeriod
// and JournalNo are decimals here (3 and 7 digits) but integers in APINV and ARINV, so matching a
// transaction to its invoice needs a conversion.
const data::FileSchema& GLTRANSSchema() {
  using Rec = GLTRANSRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("GLTRANS", "GLT")
        .Label("GLTrans")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(FiscalPeriod)
        .PLR_FIELD(PeriodText)
        .PLR_FIELD(JournalNo)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .Key("KeyJournalNo", {"JournalNo"})
        .AutoNumber("RecordID")
        .Build();
  }();
  return schema;
}

// --- job cost ---

const data::FileSchema& JCCODESchema() {
  using Rec = JCCODERecord;
  // CostCode is 10 characters here but 14 in JCCOST, so only the numeric part of a job's cost code
  // can be looked up in this file.
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("JCCODE", "JCD")
        .Label("JCCode")
        .PLR_FIELD(CostCode)
        .Key("KeyCostCode", {"CostCode"}, KeyUnique | KeyPrimary)
        .Build();
  }();
  return schema;
}

// JobID is text of 10 characters, the same width that JCCOST reserves for it at the front of its
// RecordID.
const data::FileSchema& JCHEADERSchema() {
  using Rec = JCHEADERRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("JCHEADER", "JCH")
        .Label("JCHeader")
        .PLR_FIELD(JobID)
        .PLR_FIELD(JobName)
        .Key("KeyJobID", {"JobID"}, KeyUnique | KeyPrimary)
        .Build();
  }();
  return schema;
}

// RecordID is composed text, not a number: 10 characters of job id, 10 of the numeric code and 4
// that follow it make up its 24. A writer has to build it from the same JobID and CostCode that
// the row stores, or the primary key and KeyJobCodeType will disagree. KeyEntryMask covers the
// same field without the unique flag.
const data::FileSchema& JCCOSTSchema() {
  using Rec = JCCOSTRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("JCCOST", "JCC")
        .Label("JCCost")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(CostCode)
        .PLR_FIELD(JobID)
        .PLR_FIELD(CurrentBudget)
        .PLR_FIELD(BudgetQuantity)
        .PLR_FIELD(Description)
        .PLR_FIELD(Inactive)
        .PLR_FIELD(ItemID)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .Key("KeyEntryMask", {"RecordID"})
        .Key("KeyJobCodeType", {"JobID", "CostCode"})
        .Build();
  }();
  return schema;
}

// COID is unique over all jobs, while KeyJobID lists the change orders of one job. ChangeOrder,
// the text form, has no key, so it has to be compared on the rows of the job.
const data::FileSchema& JCCOHSchema() {
  using Rec = JCCOHRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("JCCOH", "JCCOH")
        .Label("JCCOH")
        .PLR_FIELD(JobID)
        .PLR_FIELD(COID)
        .PLR_FIELD(ChangeOrder)
        .PLR_FIELD(Description)
        .Key("KeyJobID", {"JobID"})
        .Key("KeyCOID", {"COID"}, KeyUnique | KeyPrimary)
        .Build();
  }();
  return schema;
}

// COID repeats for each line of a change order, so its key is not unique; CODID identifies the
// single line.
const data::FileSchema& JCCODSchema() {
  using Rec = JCCODRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("JCCOD", "JCCOD")
        .Label("JCCOD")
        .PLR_FIELD(COID)
        .PLR_FIELD(CODID)
        .PLR_FIELD(CostCode)
        .Key("KeyCOID", {"COID"})
        .Key("KeyCODID", {"CODID"}, KeyUnique | KeyPrimary)
        .Build();
  }();
  return schema;
}

// --- equipment ---

const data::FileSchema& EQHEADERSchema() {
  using Rec = EQHEADERRecord;
  // EquipmentID has the 10 characters that open the RecordID of an EQCOST row.
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("EQHEADER", "EQH")
        .Label("EQHeader")
        .PLR_FIELD(EquipmentID)
        .PLR_FIELD(Description)
        .Key("KeyEquipmentID", {"EquipmentID"}, KeyUnique | KeyPrimary)
        .Build();
  }();
  return schema;
}

// RecordID is the equipment id and the cost category, 10 characters each, 20 in all, so one piece
// of equipment holds a category at most once. KeyCostCategory crosses that order and finds the
// rows of a category over all equipment.
const data::FileSchema& EQCOSTSchema() {
  using Rec = EQCOSTRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("EQCOST", "EQC")
        .Label("EQCost")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(EquipmentID)
        .PLR_FIELD(CostCategory)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .Key("KeyCostCategory", {"CostCategory"})
        .Build();
  }();
  return schema;
}

// CategoryID has the same 10 characters as CostCategory in EQCOST, so a category found there can
// be looked up here for its description.
const data::FileSchema& EQCODESchema() {
  using Rec = EQCODERecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("EQCODE", "EQD")
        .Label("EQCode")
        .PLR_FIELD(CategoryID)
        .PLR_FIELD(Description)
        .Key("KeyCategoryID", {"CategoryID"}, KeyUnique | KeyPrimary)
        .Build();
  }();
  return schema;
}

// --- receivables ---

const data::FileSchema& ARCUSTSchema() {
  using Rec = ARCUSTRecord;
  // The builder is a named object for the same reason as in APVENDOR: the user-defined fields are
  // added by the shared helper, after PriceLevel and before the key.
  static const data::FileSchema schema = [] {
    data::SchemaBuilder<Rec> b("ARCUST", "ARC");
    b.Label("ARCust").PLR_FIELD(CustomerID).PLR_FIELD(CustomerName).PLR_FIELD(PriceLevel);
    return detail::UserDefinedFields(b).Key("KeyCustomerID", {"CustomerID"}, KeyUnique | KeyPrimary).Build();
  }();
  return schema;
}

// KeyCustomerInvoiceNo starts with the same field as KeyCustomerID and adds the number, so it
// finds one invoice of a customer. It is not unique, and a repeated invoice number gives several
// rows.
const data::FileSchema& ARINVSchema() {
  using Rec = ARINVRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("ARINV", "ARI")
        .Label("ARInv")
        .PLR_FIELD(InvoiceID)
        .PLR_FIELD(Posted)
        .PLR_FIELD(FiscalPeriod)
        .PLR_FIELD(JournalNo)
        .PLR_FIELD(CustomerID)
        .PLR_FIELD(InvoiceNo)
        .PLR_FIELD(InvoiceDate)
        .PLR_FIELD(JobID)
        .Key("KeyInvoiceID", {"InvoiceID"}, KeyUnique | KeyPrimary)
        .Key("KeyCustomerID", {"CustomerID"})
        .Key("KeyCustomerInvoiceNo", {"CustomerID", "InvoiceNo"})
        .Build();
  }();
  return schema;
}

// Until posting, an invoice can be reached by key only through InvoiceID; a search by customer has
// to read the file.
const data::FileSchema& ARINVBSchema() {
  using Rec = ARINVBRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("ARINVB", "ARIB")
        .Label("ARInvB")
        .PLR_FIELD(InvoiceID)
        .PLR_FIELD(CustomerID)
        .PLR_FIELD(Kind)
        .PLR_FIELD(InvoiceNo)
        .PLR_FIELD(InvoiceDate)
        .Key("KeyInvoiceID", {"InvoiceID"}, KeyUnique | KeyPrimary)
        .Build();
  }();
  return schema;
}

// UnitPrice keeps 15 decimals while ExtPrice keeps 2, so a unit price worked back from ExtPrice
// may differ: 3 units extended to 10.00 give 3.333..., which two decimals cannot hold. SerialID
// and UnitCost exist only on posted lines.
const data::FileSchema& ARDETAILSchema() {
  using Rec = ARDETAILRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("ARDETAIL", "ARD")
        .Label("ARDetail")
        .PLR_FIELD(DetailID)
        .PLR_FIELD(InvoiceID)
        .PLR_FIELD(ItemID)
        .PLR_FIELD(Quantity)
        .PLR_FIELD(UnitPrice)
        .PLR_FIELD(ExtPrice)
        .PLR_FIELD(TextFlag)
        .PLR_FIELD(InventoryLine)
        .PLR_FIELD(SerialID)
        .PLR_FIELD(UnitCost)
        .Key("KeyDetailID", {"DetailID"}, KeyUnique | KeyPrimary)
        .Key("KeyInvoiceID", {"InvoiceID"})
        .Build();
  }();
  return schema;
}

// Unposted lines carry Location and Bin, which posted lines in ARDETAIL lack, so the place that
// the stock comes from can be read from the invoice line only before posting.
const data::FileSchema& ARDETBSchema() {
  using Rec = ARDETBRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("ARDETB", "ARDB")
        .Label("ARDetB")
        .PLR_FIELD(DetailID)
        .PLR_FIELD(InvoiceID)
        .PLR_FIELD(ItemID)
        .PLR_FIELD(Quantity)
        .PLR_FIELD(ExtPrice)
        .PLR_FIELD(InventoryLine)
        .PLR_FIELD(Location)
        .PLR_FIELD(Bin)
        .Key("KeyDetailID", {"DetailID"}, KeyUnique | KeyPrimary)
        .Key("KeyInvoiceID", {"InvoiceID"})
        .Build();
  }();
  return schema;
}

// --- cash sales ---

const data::FileSchema& CSHEADERSchema() {
  using Rec = CSHEADERRecord;
  // CustomerID is 0 for a cash customer, so CustomerName is stored in the sale itself instead of
  // being left to a lookup in ARCUST.
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("CSHEADER", "CSH")
        .Label("CSHeader")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(CustomerID)
        .PLR_FIELD(CustomerName)
        .PLR_FIELD(Date)
        .PLR_FIELD(Time)
        .PLR_FIELD(JournalNo)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .Build();
  }();
  return schema;
}

// The key serves the way from a line to its sale: DetailID finds the row, and HeaderID then leads
// to RecordID in CSHEADER. The other way, from a sale to its lines, has no key.
const data::FileSchema& CSDETAILSchema() {
  using Rec = CSDETAILRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("CSDETAIL", "CSD")
        .Label("CSDetail")
        .PLR_FIELD(DetailID)
        .PLR_FIELD(HeaderID)
        .Key("KeyDetailID", {"DetailID"}, KeyUnique | KeyPrimary)
        .Build();
  }();
  return schema;
}

// No key is declared, so the schema neither keeps RecordID unique nor offers an order to read in;
// a reader has to go through the file.
const data::FileSchema& CSHEADBSchema() {
  using Rec = CSHEADBRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("CSHEADB", "CSHB")
        .Label("CSHeadB")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(CustomerID)
        .PLR_FIELD(CustomerName)
        .PLR_FIELD(SaleNo)
        .PLR_FIELD(Date)
        .PLR_FIELD(Time)
        .Build();
  }();
  return schema;
}

// Lines have no number of their own and are reached through HeaderID, which repeats within a sale.
// Quantity is a double here, unlike the decimal quantities of the receivables lines, so compare or
// total it after rounding.
const data::FileSchema& CSDETBSchema() {
  using Rec = CSDETBRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("CSDETB", "CSDB")
        .Label("CSDetB")
        .PLR_FIELD(HeaderID)
        .PLR_FIELD(ItemID)
        .PLR_FIELD(Quantity)
        .PLR_FIELD(InventoryLine)
        .PLR_FIELD(Location)
        .PLR_FIELD(Bin)
        .Key("KeyHeaderID", {"HeaderID"})
        .Build();
  }();
  return schema;
}

// --- order entry ---

const data::FileSchema& ORHEADERSchema() {
  using Rec = ORHEADERRecord;
  // One field and no key are enough for a file that is opened but not read; code that starts to
  // read orders needs more fields and a key first.
  static const data::FileSchema schema =
      data::SchemaBuilder<Rec>("ORHEADER", "ORH").Label("ORHeader").PLR_FIELD(RecordID).Build();
  return schema;
}

// Date is the only field, so nothing in this schema links a line to its order header.
const data::FileSchema& ORDETAILSchema() {
  using Rec = ORDETAILRecord;
  static const data::FileSchema schema =
      data::SchemaBuilder<Rec>("ORDETAIL", "ORD").Label("ORDetail").PLR_FIELD(Date).Build();
  return schema;
}

}  // namespace plr::plrdata
