// Files of the suite's other modules that the inventory library reads (and, for purchase orders,
// writes): payables, ledger, job cost, equipment, receivables, purchasing, order entry and cash
// sales. Only the fields and keys the inventory library and its neighbours use are defined; the
// other modules' own columns are theirs to add.
#pragma once

#include <cstdint>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "platform/core/text.h"
#include "platform/data/schema.h"

namespace plr::plrdata {

// --- purchasing ---

// POMASTER (POM): a purchase order header.
struct POMASTERRecord {
  std::uint32_t POID = 0;
  std::uint32_t VendorID = 0;
  core::Text<20> OrderedBy;
  core::Date EntryDate;
  core::Text<15> PONumber;
  core::Text<1> StatusCode;  // written "1" when the inventory library creates an order
  core::Date PODate;
  core::Dec<15, 2> Total;
  core::Dec<15, 2> OpenTotal;
  std::uint8_t OrderFlag1 = 0;  // written 1 when the inventory library creates an order
  std::uint8_t OrderFlag2 = 0;  // written 1 when the inventory library creates an order
};

// PODETAIL (POD): a purchase order line.
struct PODETAILRecord {
  std::uint32_t POID = 0;
  std::uint32_t DetailID = 0;
  core::Text<25> ItemID;
  core::Text<500> Description;
  core::Dec<15, 4> Quantity;
  core::Dec<15, 4> ReceivedNotInvoiced;
  double UnitPrice = 0;
  core::Dec<15, 2> ExtPrice;
  core::Dec<15, 2> OpenAmount;
  core::Text<8> PurchaseUnit;
  core::Text<11> LineType;
  std::uint8_t LineFlag = 0;  // written 1 when the inventory library creates a line
  core::Text<20> Catalog;
  core::Text<10> Location;
  core::Text<10> Bin;
  core::Dec<15, 4> StockQuantity;
  std::uint32_t LineNo = 0;
};

// --- payables ---

// APVENDOR (APV): a vendor. UD1..UD15 are the vendor's user-defined fields (prompts in USERDEF
// under "APVendor"), which the user-defined field limits of reports test.
struct APVENDORRecord {
  std::uint32_t VendorID = 0;
  core::Text<50> VendorName;
  core::Text<50> Address;
  core::Text<50> Address2;
  core::Text<30> City;
  core::Text<2> State;
  core::Text<10> Zip;
  core::Text<20> Phone;
  core::Text<60> Email;
  core::Text<40> Contact;
  core::Text<40> UD1;
  core::Text<40> UD2;
  core::Text<40> UD3;
  core::Text<40> UD4;
  core::Text<40> UD5;
  core::Text<40> UD6;
  core::Text<40> UD7;
  core::Text<40> UD8;
  core::Text<40> UD9;
  core::Text<40> UD10;
  core::Text<40> UD11;
  core::Text<40> UD12;
  core::Text<40> UD13;
  core::Text<40> UD14;
  core::Text<40> UD15;
};

// APINV (API): a posted payables invoice.
struct APINVRecord {
  std::uint16_t FiscalPeriod = 0;
  std::uint32_t JournalNo = 0;
  std::uint32_t VendorID = 0;
  core::Text<30> InvoiceNo;
  core::Date InvoiceDate;
};

// --- general ledger ---

// GLMASTER (GLM): a ledger account.
struct GLMASTERRecord {
  core::Text<12> Account;
  core::Text<60> Description;
};

// GLFISCAL (GLF): a fiscal period.
struct GLFISCALRecord {
  std::uint16_t FiscalPeriod = 0;
  core::Text<15> Description;
  core::Text<5> PeriodText;
};

// GLTRANS (GLT): a ledger transaction.
struct GLTRANSRecord {
  std::uint32_t RecordID = 0;
  core::Dec<3, 0> FiscalPeriod;
  core::Text<5> PeriodText;
  core::Dec<7, 0> JournalNo;
};

// --- job cost ---

// JCCODE (JCD): a cost code of the cost code dictionary (its numeric part).
struct JCCODERecord {
  core::Text<10> CostCode;
};

// JCHEADER (JCH): a job.
struct JCHEADERRecord {
  core::Text<10> JobID;
  core::Text<50> JobName;
};

// JCCOST (JCC): a cost code (budget line) of a job. RecordID is the key text: the job id (10
// characters), the numeric part of the cost code padded to 10 characters and the 4 characters that
// follow it in the cost code.
struct JCCOSTRecord {
  core::Text<24> RecordID;
  core::Text<14> CostCode;
  core::Text<10> JobID;
  core::Dec<15, 2> CurrentBudget;
  core::Dec<15, 4> BudgetQuantity;
  core::Text<100> Description;
  std::uint8_t Inactive = 0;
  core::Text<25> ItemID;
};

// JCCOH (JCCOH): a change order header of a job.
struct JCCOHRecord {
  core::Text<10> JobID;
  std::uint32_t COID = 0;
  core::Text<10> ChangeOrder;
  core::Text<60> Description;
};

// JCCOD (JCCOD): a change order line.
struct JCCODRecord {
  std::uint32_t COID = 0;
  std::uint32_t CODID = 0;
  core::Text<14> CostCode;
};

// --- equipment ---

// EQHEADER (EQH): a piece of equipment.
struct EQHEADERRecord {
  core::Text<10> EquipmentID;
  core::Text<40> Description;
};

// EQCOST (EQC): a cost category of a piece of equipment. RecordID is the key text: the equipment
// id (10 characters) followed by the cost category (10 characters).
struct EQCOSTRecord {
  core::Text<20> RecordID;
  core::Text<10> EquipmentID;
  core::Text<10> CostCategory;
};

// EQCODE (EQD): an equipment cost category.
struct EQCODERecord {
  core::Text<10> CategoryID;
  core::Text<30> Description;
};

// --- receivables ---

// ARCUST (ARC): a customer. UD1..UD15 are the customer's user-defined fields (prompts in USERDEF
// under "ARCust"), which the user-defined field limits of reports test.
struct ARCUSTRecord {
  std::uint32_t CustomerID = 0;
  core::Text<50> CustomerName;
  std::uint8_t PriceLevel = 0;
  core::Text<40> UD1;
  core::Text<40> UD2;
  core::Text<40> UD3;
  core::Text<40> UD4;
  core::Text<40> UD5;
  core::Text<40> UD6;
  core::Text<40> UD7;
  core::Text<40> UD8;
  core::Text<40> UD9;
  core::Text<40> UD10;
  core::Text<40> UD11;
  core::Text<40> UD12;
  core::Text<40> UD13;
  core::Text<40> UD14;
  core::Text<40> UD15;
};

// ARINV (ARI): a posted receivables invoice.
struct ARINVRecord {
  std::uint32_t InvoiceID = 0;
  std::uint8_t Posted = 0;
  std::uint16_t FiscalPeriod = 0;
  std::uint32_t JournalNo = 0;
  std::uint32_t CustomerID = 0;
  core::Text<15> InvoiceNo;
  core::Date InvoiceDate;
  core::Text<10> JobID;
};

// ARINVB (ARIB): an unposted receivables invoice.
struct ARINVBRecord {
  std::uint32_t InvoiceID = 0;
  std::uint32_t CustomerID = 0;
  std::uint8_t Kind = 0;
  core::Text<15> InvoiceNo;
  core::Date InvoiceDate;
};

// ARDETAIL (ARD): a line of a posted receivables invoice.
struct ARDETAILRecord {
  std::uint32_t DetailID = 0;
  std::uint32_t InvoiceID = 0;
  core::Text<25> ItemID;
  core::Dec<17, 4> Quantity;
  core::Dec<31, 15> UnitPrice;
  core::Dec<15, 2> ExtPrice;
  std::uint8_t TextFlag = 0;
  std::uint8_t InventoryLine = 0;
  std::uint32_t SerialID = 0;
  core::Dec<15, 2> UnitCost;
};

// ARDETB (ARDB): a line of an unposted receivables invoice.
struct ARDETBRecord {
  std::uint32_t DetailID = 0;
  std::uint32_t InvoiceID = 0;
  core::Text<25> ItemID;
  core::Dec<17, 4> Quantity;
  core::Dec<15, 2> ExtPrice;
  std::uint8_t InventoryLine = 0;
  core::Text<10> Location;
  core::Text<10> Bin;
};

// --- cash sales ---

// CSHEADER (CSH): a posted cash sale.
struct CSHEADERRecord {
  std::uint32_t RecordID = 0;
  std::uint32_t CustomerID = 0;  // 0 for a cash customer
  core::Text<40> CustomerName;
  core::Date Date;
  core::Time Time;
  std::uint32_t JournalNo = 0;
};

// CSDETAIL (CSD): a line of a posted cash sale.
struct CSDETAILRecord {
  std::uint32_t DetailID = 0;
  std::uint32_t HeaderID = 0;
};

// CSHEADB (CSHB): an unposted cash sale.
struct CSHEADBRecord {
  std::uint32_t RecordID = 0;
  std::uint32_t CustomerID = 0;  // 0 for a cash customer
  core::Text<40> CustomerName;
  core::Text<30> SaleNo;
  core::Date Date;
  core::Time Time;
};

// CSDETB (CSDB): a line of an unposted cash sale.
struct CSDETBRecord {
  std::uint32_t HeaderID = 0;
  core::Text<25> ItemID;
  double Quantity = 0;
  std::uint8_t InventoryLine = 0;
  core::Text<10> Location;
  core::Text<10> Bin;
};

// --- order entry (opened with the history listing's files, not read) ---

// ORHEADER (ORH): a sales order header.
struct ORHEADERRecord {
  std::uint32_t RecordID = 0;
};

// ORDETAIL (ORD): a sales order line.
struct ORDETAILRecord {
  core::Date Date;
};

const data::FileSchema& POMASTERSchema();
const data::FileSchema& PODETAILSchema();
const data::FileSchema& APVENDORSchema();
const data::FileSchema& APINVSchema();
const data::FileSchema& GLMASTERSchema();
const data::FileSchema& GLFISCALSchema();
const data::FileSchema& GLTRANSSchema();
const data::FileSchema& JCCODESchema();
const data::FileSchema& JCHEADERSchema();
const data::FileSchema& JCCOSTSchema();
const data::FileSchema& JCCOHSchema();
const data::FileSchema& JCCODSchema();
const data::FileSchema& EQHEADERSchema();
const data::FileSchema& EQCOSTSchema();
const data::FileSchema& EQCODESchema();
const data::FileSchema& ARCUSTSchema();
const data::FileSchema& ARINVSchema();
const data::FileSchema& ARINVBSchema();
const data::FileSchema& ARDETAILSchema();
const data::FileSchema& ARDETBSchema();
const data::FileSchema& CSHEADERSchema();
const data::FileSchema& CSDETAILSchema();
const data::FileSchema& CSHEADBSchema();
const data::FileSchema& CSDETBSchema();
const data::FileSchema& ORHEADERSchema();
const data::FileSchema& ORDETAILSchema();

}  // namespace plr::plrdata
