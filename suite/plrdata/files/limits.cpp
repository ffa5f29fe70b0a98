/*
 * Builds the schemas of the four files that hold saved report limits, tying record members to
 * table fields and keys. The first call of a function builds its schema into a function-local
 * static, and later calls return a reference to that same object, so a caller may keep the
 * reference while the program runs. C++ runs that first build once even when threads race for it.
 * The order of the PLR_FIELD lines matters, because a field's number is its position in the
 * schema, counted from 1.
 */
#include "suite/plrdata/files/limits.h"

#include "suite/plrdata/files/schema_util.h"

namespace plr::plrdata {

using data::KeyMergeRepeats;
using data::KeyPrimary;
using data::KeyUnique;

// Neither report key is flagged unique, so the sets of two users may share a family key and a
// title. UserID is in no key: a caller after one owner's set has to compare it on the rows that
// the key finds.
const data::FileSchema& POLIMITSSchema() {
  using Rec = POLIMITSRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("POLIMITS", "POL")
        .Label("POLimits")
        .PLR_FIELD(LimitID)
        .PLR_FIELD(UserID)
        .PLR_FIELD(Report)
        .PLR_FIELD(ReportTitle)
        .PLR_FIELD(ModifyDate)
        .PLR_FIELD(SelectedDates)
        .PLR_FIELD(DateLimitType)
        .PLR_FIELD(DateFrom)
        .PLR_FIELD(DateTo)
        .PLR_FIELD(SelectedRef)
        .PLR_FIELD(RefFrom)
        .PLR_FIELD(RefTo)
        .PLR_FIELD(SelectedJobs)
        .PLR_FIELD(JobFrom)
        .PLR_FIELD(JobTo)
        .PLR_FIELD(SelectedPONumbers)
        .PLR_FIELD(POFrom)
        .PLR_FIELD(POTo)
        .PLR_FIELD(SelectedVendors)
        .PLR_FIELD(VendorFrom)
        .PLR_FIELD(VendorTo)
        .PLR_FIELD(SelectedCostCodes)
        .PLR_FIELD(CostCodeFrom)
        .PLR_FIELD(CostCodeTo)
        .PLR_FIELD(SelectedEquipment)
        .PLR_FIELD(EQFrom)
        .PLR_FIELD(EQTo)
        .PLR_FIELD(Unreconciled)
        .PLR_FIELD(PartiallyReconciled)
        .PLR_FIELD(FullyReconciled)
        .PLR_FIELD(Sequence)
        .PLR_FIELD(SortDetail)
        .PLR_FIELD(SelectedCat)
        .PLR_FIELD(CatFrom)
        .PLR_FIELD(CatTo)
        .PLR_FIELD(ReportFormat)
        .PLR_FIELD(POType)
        .PLR_FIELD(Locked)
        .PLR_FIELD(ColorBars)
        .PLR_FIELD(BarColor)
        .PLR_FIELD(Orientation)
        .PLR_FIELD(ColorCoding)
        .Key("KeyLimitID", {"LimitID"}, KeyUnique | KeyPrimary)
        .Key("KeyReport", {"Report", "ReportTitle"})
        // A price level name is found by family key and title.
        .Key("KeyReportTitle", {"Report", "ReportTitle"})
        .AutoNumber("LimitID")
        .Build();
  }();
  return schema;
}

// A value belongs to a set through LimitFile and LimitID together, since LimitID is unique only
// within its own file: set 7 of POLIMITS and set 7 of JCLIMITS are different sets. KeyString and
// KeyNumeric extend KeyLimit by the value, which puts a list in value order and lets one value be
// looked up.
const data::FileSchema& LIMLISTSchema() {
  using Rec = LIMLISTRecord;
  static const data::FileSchema schema =
      data::SchemaBuilder<Rec>("LIMLIST", "LL")
          .Label("LimList")
          .PLR_FIELD(RecordID)
          .PLR_FIELD(LimitFile)
          .PLR_FIELD(LimitID)
          .PLR_FIELD(LimitType)
          .PLR_FIELD(StringValue)
          .PLR_FIELD(NumericValue)
          .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
          .Key("KeyLimit", {"LimitFile", "LimitID", "LimitType"})
          .Key("KeyString", {"LimitFile", "LimitID", "LimitType", "StringValue"})
          .Key("KeyNumeric", {"LimitFile", "LimitID", "LimitType", "NumericValue"})
          .AutoNumber("RecordID")
          .Build();
  return schema;
}

const data::FileSchema& MEMLIMITSchema() {
  using Rec = MEMLIMITRecord;
  // ReportTitle is not part of KeySetFamilyUser, so two rows that differ only in their titles
  // count as repeats of one favourite.
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("MEMLIMIT", "ML")
        .Label("MemLimit")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(LimitID)
        .PLR_FIELD(UserID)
        .PLR_FIELD(LimitFile)
        .PLR_FIELD(ReportName)
        .PLR_FIELD(ReportTitle)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        // One favourite per set, family and user; a favourite stored twice before the key existed
        // is kept once.
        .Key("KeySetFamilyUser", {"LimitFile", "LimitID", "ReportName", "UserID"},
             KeyUnique | KeyMergeRepeats)
        .AutoNumber("RecordID")
        .Build();
  }();
  return schema;
}

// Several kinds of row share this file, so a reader of import sources has to stay within one
// Report value; KeyReport keeps those rows together, in title order.
const data::FileSchema& JCLIMITSSchema() {
  using Rec = JCLIMITSRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("JCLIMITS", "JCL")
        .Label("JCLimits")
        .PLR_FIELD(LimitID)
        .PLR_FIELD(Report)
        .PLR_FIELD(ReportTitle)
        .PLR_FIELD(JobTo)
        .PLR_FIELD(PrintOrder)
        .PLR_FIELD(Skip)
        .PLR_FIELD(NameFrom)
        .PLR_FIELD(FieldMap)
        .Key("KeyLimitID", {"LimitID"}, KeyUnique | KeyPrimary)
        .Key("KeyReport", {"Report", "ReportTitle"})
        .AutoNumber("LimitID")
        .Build();
  }();
  return schema;
}

}  // namespace plr::plrdata
