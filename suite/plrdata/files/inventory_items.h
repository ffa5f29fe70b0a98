// Item master files: items, prices by level, vendor prices, purchase units, components, stock
// locations and their areas.
//
// INMASTERALIAS and INPRICEALIAS are second record buffers over the INMASTER and INPRICE tables: the
// same record layouts, keys and rows under the prefixes INM1 and INP1.
#pragma once

#include <cstdint>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "platform/core/text.h"
#include "platform/data/schema.h"

namespace plr::plrdata {

// INMASTER (INM): one row per item.
struct INMASTERRecord {
  std::uint32_t RecordID = 0;
  core::Text<25> ItemID;
  core::Text<60> Description;
  core::Dec<31, 0> UPC;
  core::Text<8> Unit;
  core::Text<8> SellUnit1;
  core::Text<8> SellUnit2;
  core::Text<8> SellUnit3;
  core::Dec<15, 4> Quantity;
  core::Text<15> SerialNo;
  core::Dec<15, 3> Weight;
  core::Dec<3, 0> Warehouse;
  core::Text<10> Location;
  core::Text<10> Bin;
  core::Text<25> AltItemID;
  core::Text<2> ABCRanking;
  core::Dec<15, 4> LastCost;
  core::Text<5> EvalMethod;
  core::Text<30> Category;
  std::uint8_t Hazardous = 0;
  core::Text<12> GLAccount;
  core::Text<12> IncomeAccount;
  std::uint8_t Taxable = 0;
  core::Text<14> CostCode;
  core::Dec<15, 4> OnHand;
  core::Dec<15, 4> OnOrder;
  core::Dec<15, 4> Committed;
  core::Dec<15, 2> ReOrderLevel;
  core::Dec<15, 4> MinStockingLevel;
  core::Date DateChanged;
  core::Text<10> DefaultPickMethod;
  std::uint8_t Serialized = 0;
  double AverageCost = 0;
  double StandardCost = 0;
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
  std::uint8_t Active = 0;
  std::uint8_t Exempt = 0;
  std::uint8_t Labor = 0;
  core::Text<1> AssemblyType;
  core::Text<100> POSScreenMsg;
  core::Text<100> POSPrintMsg;
  core::Dec<31, 15> DefaultPurchasePrice;
  std::uint8_t DistributeComponents = 0;
  core::Date ModifyDate;
  core::Time ModifyTime;
  core::Dec<15, 4> DefaultQuantityAR;
};

// INPRICE (INP): the price of an item at one price level.
struct INPRICERecord {
  std::uint32_t RecordID = 0;
  core::Text<25> ItemID;
  std::uint8_t Level = 0;
  core::Dec<31, 15> Price;
  core::Text<8> Unit;
};

// INVENDOR (INV): what a vendor charges for an item.
struct INVENDORRecord {
  std::uint32_t RecordID = 0;
  core::Text<25> ItemID;
  std::uint32_t VendorID = 0;
  std::uint8_t Priority = 0;
  core::Text<20> Catalog;
  core::Text<8> PurchaseUnit;
  double ConversionFactor = 0;
  core::Dec<31, 15> Price;
  core::Dec<15, 4> MinimumOrder;
};

// INCNVRT (INC): a purchase unit of an item.
struct INCNVRTRecord {
  std::uint32_t RecordID = 0;
  core::Text<25> ItemID;
  core::Text<8> PurchaseUnit;
  double ConversionFactor = 0;
};

// INASMBLY (INA): one component of an assembly or bundle item.
struct INASMBLYRecord {
  std::uint32_t RecordID = 0;
  core::Text<25> ItemID;
  core::Text<25> MemberItemID;
  double Quantity = 0;
  core::Text<8> UnitName;
};

// INLOC (INL): a stock location, type 'W' warehouse or 'T' truck.
struct INLOCRecord {
  std::uint32_t RecordID = 0;
  core::Text<10> LocationID;
  core::Text<60> Description;
  core::Text<1> Type;
};

// INBIN (INBN): an area of a location.
struct INBINRecord {
  std::uint32_t RecordID = 0;
  core::Text<10> LocationID;
  core::Text<60> Description;
  core::Text<10> BinID;
};

const data::FileSchema& INMASTERSchema();
const data::FileSchema& INMASTERALIASSchema();
const data::FileSchema& INPRICESchema();
const data::FileSchema& INPRICEALIASSchema();
const data::FileSchema& INVENDORSchema();
const data::FileSchema& INCNVRTSchema();
const data::FileSchema& INASMBLYSchema();
const data::FileSchema& INLOCSchema();
const data::FileSchema& INBINSchema();

}  // namespace plr::plrdata
