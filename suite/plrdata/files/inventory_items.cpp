/*
 * Describes the item master tables to the data layer: each function builds one schema from a file
 * name, a prefix, the record's fields and its keys, and returns a reference to it. The two alias
 * schemas are derived from their base schemas instead of being listed again. Field and key names
 * are the strings that callers and the builder use to find them, so renaming one means changing
 * its uses too.
 */
#include "suite/plrdata/files/inventory_items.h"

#include "suite/plrdata/files/schema_util.h"

namespace plr::plrdata {

using data::KeyDuplicates;
using data::KeyPrimary;
using data::KeyUnique;

const data::FileSchema& INMASTERSchema() {
  using Rec = INMASTERRecord;
  // A function-local static is built on the first call and only once, even when several threads
  // call together. The file managers of all threads can therefore refer to this one constant
  // schema, which lives until the program ends.
  static const data::FileSchema schema = [] {
    data::SchemaBuilder<Rec> b("INMASTER", "INM");
    b.Label("INMaster")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(ItemID)
        .PLR_FIELD(Description)
        .PLR_FIELD(UPC)
        .PLR_FIELD(Unit)
        .PLR_FIELD(SellUnit1)
        .PLR_FIELD(SellUnit2)
        .PLR_FIELD(SellUnit3)
        .PLR_FIELD(Quantity)
        .PLR_FIELD(SerialNo)
        .PLR_FIELD(Weight)
        .PLR_FIELD(Warehouse)
        .PLR_FIELD(Location)
        .PLR_FIELD(Bin)
        .PLR_FIELD(AltItemID)
        .PLR_FIELD(ABCRanking)
        .PLR_FIELD(LastCost)
        .PLR_FIELD(EvalMethod)
        .PLR_FIELD(Category)
        .PLR_FIELD(Hazardous)
        .PLR_FIELD(GLAccount)
        .PLR_FIELD(IncomeAccount)
        .PLR_FIELD(Taxable)
        .PLR_FIELD(CostCode)
        .PLR_FIELD(OnHand)
        .PLR_FIELD(OnOrder)
        .PLR_FIELD(Committed)
        .PLR_FIELD(ReOrderLevel)
        .PLR_FIELD(MinStockingLevel)
        .PLR_FIELD(DateChanged)
        .PLR_FIELD(DefaultPickMethod)
        .PLR_FIELD(Serialized)
        .PLR_FIELD(AverageCost)
        .PLR_FIELD(StandardCost);
    // The helper takes the builder as an argument, so the chain has to stop before it and goes on
    // from its result. The call stands where UD1 to UD15 stand in INMASTERRecord, between
    // StandardCost and Active.
    detail::UserDefinedFields(b)
        .PLR_FIELD(Active)
        .PLR_FIELD(Exempt)
        .PLR_FIELD(Labor)
        .PLR_FIELD(AssemblyType)
        .PLR_FIELD(POSScreenMsg)
        .PLR_FIELD(POSPrintMsg)
        .PLR_FIELD(DefaultPurchasePrice)
        .PLR_FIELD(DistributeComponents)
        .PLR_FIELD(ModifyDate)
        .PLR_FIELD(ModifyTime)
        .PLR_FIELD(DefaultQuantityAR);
    // Items are identified by ItemID, the primary key, although RecordID is the number the file
    // assigns. Both are unique, so a second "BOLT-10" is a duplicate even under a new RecordID.
    return b.Key("KeyItemID", {"ItemID"}, KeyUnique | KeyPrimary)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique)
        // The item list's header clicks (text columns without case).
        .ListOrders({"ItemID", "Description", "Category", "UPC", "OnOrder", "Unit", "StandardCost"},
                    data::KeyNoCase)
        // The list hides inactive items unless asked: its orders skip them inside their indexes.
        .ListFilter("Active")
        .AutoNumber("RecordID")
        .Build();
  }();
  return schema;
}

const data::FileSchema& INMASTERALIASSchema() {
  // Calling INMASTERSchema() here builds the base first if nothing has asked for it yet, so the
  // order of first use does not matter. A field or key added to the base reaches the alias without
  // a change here.
  static const data::FileSchema schema =
      detail::AliasOf(INMASTERSchema(), "INMASTERALIAS", "INM1", "INMasterAlias");
  return schema;
}

const data::FileSchema& INPRICESchema() {
  using Rec = INPRICERecord;
  static const data::FileSchema schema = [] {
    // KeyItemLevel and KeyLevelItem hold the same two columns in opposite order: the first serves
    // the levels of one item, the second the items of one level. Neither is marked KeyUnique, so a
    // lookup by item and level should not count on a single row.
    return data::SchemaBuilder<Rec>("INPRICE", "INP")
        .Label("INPrice")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(ItemID)
        .PLR_FIELD(Level)
        .PLR_FIELD(Price)
        .PLR_FIELD(Unit)
        .Key("KeyItemID", {"ItemID"})
        .Key("KeyItemLevel", {"ItemID", "Level"})
        .Key("KeyLevelItem", {"Level", "ItemID"})
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .AutoNumber("RecordID")
        .Build();
  }();
  return schema;
}

const data::FileSchema& INPRICEALIASSchema() {
  static const data::FileSchema schema =
      detail::AliasOf(INPRICESchema(), "INPRICEALIAS", "INP1", "INPriceAlias");
  return schema;
}

const data::FileSchema& INVENDORSchema() {
  using Rec = INVENDORRecord;
  static const data::FileSchema schema = [] {
    // KeyItemVendor allows one row per item and vendor: "BOLT-10" may have rows for vendors 7 and
    // 9, but not two for vendor 7.
    return data::SchemaBuilder<Rec>("INVENDOR", "INV")
        .Label("INVendor")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(ItemID)
        .PLR_FIELD(VendorID)
        .PLR_FIELD(Priority)
        .PLR_FIELD(Catalog)
        .PLR_FIELD(PurchaseUnit)
        .PLR_FIELD(ConversionFactor)
        .PLR_FIELD(Price)
        .PLR_FIELD(MinimumOrder)
        .Key("KeyItemID", {"ItemID"})
        .Key("KeyItemVendor", {"ItemID", "VendorID"}, KeyUnique)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .AutoNumber("RecordID")
        .Build();
  }();
  return schema;
}

const data::FileSchema& INCNVRTSchema() {
  using Rec = INCNVRTRecord;
  static const data::FileSchema schema = [] {
    // An item has at most one row per purchase unit, so item and unit together lead to a single
    // ConversionFactor.
    return data::SchemaBuilder<Rec>("INCNVRT", "INC")
        .Label("INCnvrt")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(ItemID)
        .PLR_FIELD(PurchaseUnit)
        .PLR_FIELD(ConversionFactor)
        .Key("KeyItemUnit", {"ItemID", "PurchaseUnit"}, KeyUnique)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .AutoNumber("RecordID")
        .Build();
  }();
  return schema;
}

const data::FileSchema& INASMBLYSchema() {
  using Rec = INASMBLYRecord;
  static const data::FileSchema schema = [] {
    // ItemID is the assembly and repeats once per component, which is why its key allows
    // duplicates: a kit of three members has three rows under one ItemID. RecordID tells them
    // apart.
    return data::SchemaBuilder<Rec>("INASMBLY", "INA")
        .Label("INAsmbly")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(ItemID)
        .PLR_FIELD(MemberItemID)
        .PLR_FIELD(Quantity)
        .PLR_FIELD(UnitName)
        .Key("KeyItemID", {"ItemID"}, KeyDuplicates)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .AutoNumber("RecordID")
        .Build();
  }();
  return schema;
}

const data::FileSchema& INLOCSchema() {
  using Rec = INLOCRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("INLOC", "INL")
        .Label("INLoc")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(LocationID)
        .PLR_FIELD(Description)
        .PLR_FIELD(Type)
        .Key("KeyLocationID", {"LocationID"}, KeyUnique | KeyPrimary)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique)
        .AutoNumber("RecordID")
        .Build();
  }();
  return schema;
}

const data::FileSchema& INBINSchema() {
  using Rec = INBINRecord;
  // A BinID is unique only within its location, so "A1" may exist in two locations. KeyBinID alone
  // can therefore match several rows; a single area needs LocationID and BinID together.
  static const data::FileSchema schema =
      data::SchemaBuilder<Rec>("INBIN", "INBN")
          .Label("INBin")
          .PLR_FIELD(RecordID)
          .PLR_FIELD(LocationID)
          .PLR_FIELD(Description)
          .PLR_FIELD(BinID)
          .Key("KeyLocationID", {"LocationID"})
          .Key("KeyLocBin", {"LocationID", "BinID"}, KeyUnique | KeyPrimary)
          .Key("KeyBinID", {"BinID"})
          .Key("KeyRecordID", {"RecordID"}, KeyUnique)
          .AutoNumber("RecordID")
          .Build();
  return schema;
}

}  // namespace plr::plrdata
