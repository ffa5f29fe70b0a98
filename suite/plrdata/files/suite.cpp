/*
 * Describes the nine files shared by the suite's modules to the data layer. Each function runs a
 * builder chain that names the file and its prefix, ties field names to members of the record
 * struct, declares keys and a numbering field where the file has them, and builds the schema. The
 * result is a function-local static, so the first call builds it and later calls return the same
 * object. A caller binds it to a record buffer, as ClearStaleNetUsers does with NETUSERSchema.
 */
#include "suite/plrdata/files/suite.h"

#include "suite/plrdata/files/schema_util.h"

namespace plr::plrdata {

using data::KeyPrimary;
using data::KeyUnique;

// KeyEntityID leads with Filename, so the same id 100 in two files stays two separate owners. The
// key is not unique, which lets one record have several notes.
const data::FileSchema& NOTESSchema() {
  using Rec = NOTESRecord;
  // C++ initialises a local static once even when several threads make the first call together, so
  // the building needs no lock.
  static const data::FileSchema schema = [] {
    // PLR_FIELD takes the field's name from the member itself, so renaming a member of the record
    // struct also renames the field in the schema, and the names listed in the keys must follow.
    return data::SchemaBuilder<Rec>("NOTES", "NOTE")
        .Label("Notes")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(Date)
        .PLR_FIELD(Heading)
        .PLR_FIELD(EntityID)
        .PLR_FIELD(Filename)
        .PLR_FIELD(Note)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .Key("KeyEntityID", {"Filename", "EntityID"})
        .AutoNumber("RecordID")
        .Build();
  }();
  // The reference stays valid until static objects are destroyed at program exit, so callers need
  // no copy.
  return schema;
}

// An owner is found by Type plus either its text id or its number, hence two owner keys. Both lead
// with Type, which keeps equal ids of different types apart, and neither is unique, so an owner
// may have several pictures.
const data::FileSchema& IMAGESSchema() {
  using Rec = IMAGESRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("IMAGES", "IMG")
        .Label("Images")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(Type)
        .PLR_FIELD(NumericID)
        .PLR_FIELD(StringID)
        .PLR_FIELD(Description)
        .PLR_FIELD(Kind)
        .PLR_FIELD(FileName)
        .PLR_FIELD(FileDate)
        .PLR_FIELD(FileTime)
        .PLR_FIELD(Scale)
        .PLR_FIELD(Position)
        .PLR_FIELD(Alignment)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .Key("KeyTypeStringID", {"Type", "StringID"})
        .Key("KeyTypeNumericID", {"Type", "NumericID"})
        .AutoNumber("RecordID")
        .Build();
  }();
  return schema;
}

// KeyFieldName walks the values of one list, and KeyFieldValue finds a given value in it. Neither
// is unique, so the schema accepts the same value twice for a field; a caller that wants it once
// must look it up first.
const data::FileSchema& DROPLISTSchema() {
  using Rec = DROPLISTRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("DROPLIST", "DPL")
        .Label("DropList")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(FieldName)
        .PLR_FIELD(StringVal)
        .PLR_FIELD(UserID)
        .PLR_FIELD(DateAdded)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .Key("KeyFieldName", {"FieldName"})
        .Key("KeyFieldValue", {"FieldName", "StringVal"})
        .AutoNumber("RecordID")
        .Build();
  }();
  return schema;
}

// The primary key is UserID, not the automatic number; RecordID remains a second unique way to
// reach the row.
const data::FileSchema& USERFILESchema() {
  using Rec = USERFILERecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("USERFILE", "USR")
        .Label("UserFile")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(UserID)
        .PLR_FIELD(FirstName)
        .PLR_FIELD(LastName)
        .PLR_FIELD(MaintainItems)
        .PLR_FIELD(ItemTabRights)
        .PLR_FIELD(MaintainLocations)
        .PLR_FIELD(PrePostBackup)
        .PLR_FIELD(EmailSignature)
        .PLR_FIELD(ReportFont)
        .PLR_FIELD(ReportFontSize)
        .PLR_FIELD(InventoryReadOnly)
        .PLR_FIELD(PrintPreview)
        .PLR_FIELD(PreviewZoom)
        .PLR_FIELD(ListBoxGreenBar)
        .PLR_FIELD(AudibleBeeps)
        .PLR_FIELD(ConfirmCancel)
        .PLR_FIELD(LogUserActivity)
        .PLR_FIELD(RecordCounts)
        .PLR_FIELD(EasyAutoEntry)
        .PLR_FIELD(PreserveWindowLocations)
        .PLR_FIELD(StartX)
        .PLR_FIELD(StartY)
        .PLR_FIELD(OpenMax)
        .PLR_FIELD(MaxHeight)
        .PLR_FIELD(FontDisable)
        .PLR_FIELD(FontName)
        .PLR_FIELD(FontSize)
        .PLR_FIELD(FontColor)
        .PLR_FIELD(FontCharset)
        .PLR_FIELD(FontStyle)
        .Key("KeyUserID", {"UserID"}, KeyUnique | KeyPrimary)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique)
        .AutoNumber("RecordID")
        .Build();
  }();
  return schema;
}

// The number is the only key, so selecting entries by user or date means reading through the rows.
const data::FileSchema& USERLOGSchema() {
  using Rec = USERLOGRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("USERLOG", "USL")
        .Label("UserLog")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(UserID)
        .PLR_FIELD(Date)
        .PLR_FIELD(Time)
        .PLR_FIELD(Activity)
        .PLR_FIELD(Description)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .AutoNumber("RecordID")
        .Build();
  }();
  return schema;
}

// The unique pair of UserID and ListBox allows one format for each user and list: user ABC can
// have rows for two lists, but not two rows for the same list.
const data::FileSchema& LBFMTSchema() {
  using Rec = LBFMTRecord;
  static const data::FileSchema schema =
      data::SchemaBuilder<Rec>("LBFMT", "LBF")
          .Label("LBFmt")
          .PLR_FIELD(RecordID)
          .PLR_FIELD(UserID)
          .PLR_FIELD(ListBox)
          .PLR_FIELD(Format)
          .Key("KeyUserListBox", {"UserID", "ListBox"}, KeyUnique | KeyPrimary)
          .Key("KeyRecordID", {"RecordID"}, KeyUnique)
          .AutoNumber("RecordID")
          .Build();
  return schema;
}

// KeyFile is unique, so a file has at most one row of prompts and a lookup by file name finds that
// one.
const data::FileSchema& USERDEFSchema() {
  using Rec = USERDEFRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("USERDEF", "USD")
        .Label("UserDef")
        .PLR_FIELD(RecordID)
        .PLR_FIELD(File)
        .PLR_FIELD(U1)
        .PLR_FIELD(U2)
        .PLR_FIELD(U3)
        .PLR_FIELD(U4)
        .PLR_FIELD(U5)
        .PLR_FIELD(U6)
        .PLR_FIELD(U7)
        .PLR_FIELD(U8)
        .PLR_FIELD(U9)
        .PLR_FIELD(U10)
        .PLR_FIELD(U11)
        .PLR_FIELD(U12)
        .PLR_FIELD(U13)
        .PLR_FIELD(U14)
        .PLR_FIELD(U15)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .Key("KeyFile", {"File"}, KeyUnique)
        .AutoNumber("RecordID")
        .Build();
  }();
  return schema;
}

// The pair of user and company identifies a row, with no record number: user ABC in two companies
// has two rows. Renewed is in no key, so the search for expired rows walks the whole file.
const data::FileSchema& NETUSERSchema() {
  using Rec = NETUSERRecord;
  static const data::FileSchema schema =
      data::SchemaBuilder<Rec>("NETUSER", "NET")
          .Label("NetUser")
          .PLR_FIELD(UserID)
          .PLR_FIELD(CompanyID)
          .PLR_FIELD(Activity)
          .PLR_FIELD(Renewed)
          .Key("KeyUserCompany", {"UserID", "CompanyID"}, KeyUnique | KeyPrimary)
          .Build();
  return schema;
}

// No key is declared, so the record is reached in file order and not by a lookup.
const data::FileSchema& SYSTEMSSchema() {
  using Rec = SYSTEMSRecord;
  static const data::FileSchema schema = [] {
    return data::SchemaBuilder<Rec>("SYSTEMS", "SYS")
        .Label("Systems")
        .PLR_FIELD(CompanyName)
        .PLR_FIELD(Address1)
        .PLR_FIELD(Address2)
        .PLR_FIELD(City)
        .PLR_FIELD(State)
        .PLR_FIELD(Zip)
        .PLR_FIELD(Phone)
        .PLR_FIELD(InvoiceLogoID)
        .PLR_FIELD(PrintPhone)
        .PLR_FIELD(InventoryAccount)
        .PLR_FIELD(CostingMethod)
        .PLR_FIELD(AutoTicketNumber)
        .PLR_FIELD(NextTicketNumber)
        .PLR_FIELD(ManualCOGS)
        .PLR_FIELD(AutoPONumber)
        .PLR_FIELD(NextPONumber)
        .PLR_FIELD(UseUniversalLogo)
        .PLR_FIELD(ChangeOrders)
        .Build();
  }();
  return schema;
}

}  // namespace plr::plrdata
