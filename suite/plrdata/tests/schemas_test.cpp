/*
 * Checks the file definitions themselves, without opening a company. General rules are applied to
 * the whole list first; then tables of expected keys, numbered fields and field positions are
 * compared with chosen files, and the last tests cover the layouts that twins and aliases share
 * and the setting of fields through a definition. The expectation tables name files and fields as
 * text and resolve them through the helper Schema, so a misspelt or removed file fails the test
 * that names it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "suite/plrdata/schemas.h"

namespace plr::plrdata {
namespace {

using data::FieldType;
using data::FileSchema;

// Throws instead of returning null, so callers can use the reference without a check of their own.
// GoogleTest reports the exception as a failure of the running test.
const FileSchema& Schema(const std::string& name) {
  const FileSchema* s = FindSchema(name);
  if (s == nullptr) throw std::out_of_range("no file " + name);
  return *s;
}

// Turns a key's field indexes into names, keeping the order of the key. Comparing the result with
// a list of names therefore checks the order of the parts too: ItemID, Level is a different key
// from Level, ItemID.
std::vector<std::string> KeyFields(const FileSchema& s, const data::KeyDef& k) {
  std::vector<std::string> names;
  for (int i : k.fieldIndexes) names.push_back(s.fields[static_cast<std::size_t>(i)].name);
  return names;
}

TEST(SchemasTest, EveryFileIsWellFormed) {
  std::set<std::string> names;
  for (const FileSchema* s : AllSchemas()) {
    SCOPED_TRACE(s->name);
    // insert reports false when the name is already in the set, which is how duplicates of files,
    // fields and keys are caught in this test. Field and key names need to be unique only within
    // their file, so their sets are made anew for each one.
    EXPECT_TRUE(names.insert(s->name).second) << "file defined twice";
    EXPECT_FALSE(s->prefix.empty());
    EXPECT_FALSE(s->label.empty());
    EXPECT_FALSE(s->fields.empty());
    std::set<std::string> fieldNames;
    for (const auto& f : s->fields) EXPECT_TRUE(fieldNames.insert(f.name).second) << f.name;
    std::set<std::string> keyNames;
    int primaries = 0;
    for (const auto& k : s->keys) {
      EXPECT_TRUE(keyNames.insert(k.name).second) << k.name;
      // A search backwards from position 0 can match only at the very start, so this holds just
      // for names that begin with "Key".
      EXPECT_EQ(k.name.rfind("Key", 0), 0u) << k.name;
      // The two lists run side by side, one part for each field of the key, so their lengths must
      // agree.
      ASSERT_EQ(k.fieldIndexes.size(), k.parts.size()) << k.name;
      if ((k.flags & data::KeyPrimary) != 0) {
        ++primaries;
        EXPECT_TRUE(k.unique()) << k.name;
      }
    }
    // A file may do without a primary key but may not have two, and the check above requires a
    // primary key to be unique.
    EXPECT_LE(primaries, 1);
    // The value is a position in fields; a negative one means that the file numbers no field, as
    // with INBATCH, and there is nothing more to check.
    if (s->autoNumberField >= 0) {
      EXPECT_TRUE(s->fields[static_cast<std::size_t>(s->autoNumberField)].IsInteger());
      // The numbering needs a unique key on its field to find the highest number.
      bool keyed = false;
      for (const auto& k : s->keys) {
        // The key must consist of the numbered field alone. A unique key over two fields would
        // still allow the same number twice, with different values in the other field. One such
        // key is enough, so the results are joined with or.
        keyed |= k.unique() && k.fieldIndexes.size() == 1 && k.fieldIndexes[0] == s->autoNumberField;
      }
      EXPECT_TRUE(keyed);
    }
  }
}

TEST(SchemasTest, PrefixedNamesResolve) {
  // A field or key can be asked for with or without the prefix of its file. An alias answers to
  // its own prefix, INM1, and not just to the plain name.
  EXPECT_EQ(Schema("INMASTER").FieldIndex("INM:ItemID"), Schema("INMASTER").FieldIndex("ItemID"));
  EXPECT_GE(Schema("INMASTERALIAS").KeyIndex("INM1:KeyItemID"), 0);
  EXPECT_GE(Schema("INTKDETB").FieldIndex("INTDB:UnitCost"), 0);
  // Compares addresses: the lookup must hand out the very object that the Schema function returns,
  // not a copy, whatever the case of the name.
  EXPECT_EQ(FindSchema("inTicket"), &INTICKETSchema());
  EXPECT_EQ(FindSchema("NOSUCHFILE"), nullptr);
}

// One expected key. The fields stand in key order, and unique is false where several rows may have
// the same key values.
struct DocumentedKey {
  const char* file;
  const char* key;
  std::vector<std::string> fields;
  bool unique;
};

// The table is a list of required keys, not a full one: a further key in a file does not break the
// test, while a renamed key, a changed order of fields or a change between unique and not unique
// does.
TEST(SchemasTest, FilesHaveTheirDocumentedKeys) {
  const std::vector<DocumentedKey> keys = {
      {"INMASTER", "KeyItemID", {"ItemID"}, true},
      {"INMASTERALIAS", "KeyItemID", {"ItemID"}, true},
      {"INPRICE", "KeyItemID", {"ItemID"}, false},
      {"INPRICE", "KeyItemLevel", {"ItemID", "Level"}, false},
      {"INPRICE", "KeyLevelItem", {"Level", "ItemID"}, false},
      {"INPRICE", "KeyRecordID", {"RecordID"}, true},
      {"INVENDOR", "KeyItemID", {"ItemID"}, false},
      {"INVENDOR", "KeyItemVendor", {"ItemID", "VendorID"}, true},
      {"INVENDOR", "KeyRecordID", {"RecordID"}, true},
      {"INCNVRT", "KeyItemUnit", {"ItemID", "PurchaseUnit"}, true},
      {"INASMBLY", "KeyItemID", {"ItemID"}, false},
      {"INASMBLY", "KeyRecordID", {"RecordID"}, true},
      {"INLOC", "KeyLocationID", {"LocationID"}, true},
      {"INBIN", "KeyLocationID", {"LocationID"}, false},
      {"INBIN", "KeyLocBin", {"LocationID", "BinID"}, true},
      {"INBIN", "KeyBinID", {"BinID"}, false},
      {"INBATCH", "KeyBatchID", {"BatchID"}, true},
      {"INBATCH", "KeySortID", {"SortID"}, true},
      {"INTICKET", "KeyTicketID", {"TicketID"}, true},
      {"INTICKET", "KeyBatchID", {"BatchID", "TicketID"}, false},
      {"INTICKET", "KeyPosted", {"Posted"}, false},
      {"INTICKB", "KeyTicketID", {"TicketID"}, true},
      {"INTICKB", "KeyBatchID", {"BatchID", "TicketID"}, false},
      {"INTKDET", "KeyTicketID", {"TicketID"}, false},
      {"INTKDET", "KeyDetailID", {"DetailID"}, true},
      {"INTKDET", "KeyAssemblyID", {"AssemblyID"}, false},
      {"INTKDET", "KeyItemID", {"ItemID"}, false},
      {"INTKDETB", "KeyTicketID", {"TicketID"}, false},
      {"INTKDETB", "KeyDetailID", {"DetailID"}, true},
      {"INTKDETB", "KeyAssemblyID", {"AssemblyID"}, false},
      {"INASHD", "KeyRecordID", {"RecordID"}, true},
      {"INASHD", "KeyTicketID", {"TicketID"}, false},
      {"INASHDB", "KeyRecordID", {"RecordID"}, true},
      {"INASHDB", "KeyTicketID", {"TicketID"}, false},
      {"INITEM", "KeyItemID", {"ItemID"}, false},
      {"INITEM", "KeyItemLocBin", {"ItemID", "LocationID", "BinID"}, true},
      {"INITEM", "KeyLocBin", {"LocationID", "BinID"}, false},
      {"INSERIAL", "KeySerialID", {"SerialID"}, true},
      {"INSERIAL", "KeySerialNo", {"SerialNo"}, false},
      {"INPURCH", "KeyItemID", {"ItemID"}, false},
      {"INPURCH", "KeyItemDate", {"ItemID", "Date"}, false},
      {"INPURCH", "KeySerialNo", {"SerialNo"}, false},
      {"POLIMITS", "KeyLimitID", {"LimitID"}, true},
      {"POLIMITS", "KeyReport", {"Report", "ReportTitle"}, false},
      {"POLIMITS", "KeyReportTitle", {"Report", "ReportTitle"}, false},
      {"LIMLIST", "KeyRecordID", {"RecordID"}, true},
      {"LIMLIST", "KeyLimit", {"LimitFile", "LimitID", "LimitType"}, false},
      {"LIMLIST", "KeyString", {"LimitFile", "LimitID", "LimitType", "StringValue"}, false},
      {"LIMLIST", "KeyNumeric", {"LimitFile", "LimitID", "LimitType", "NumericValue"}, false},
      {"JCLIMITS", "KeyReport", {"Report", "ReportTitle"}, false},
      {"NOTES", "KeyRecordID", {"RecordID"}, true},
      {"NOTES", "KeyEntityID", {"Filename", "EntityID"}, false},
      {"IMAGES", "KeyTypeStringID", {"Type", "StringID"}, false},
      {"IMAGES", "KeyTypeNumericID", {"Type", "NumericID"}, false},
      {"DROPLIST", "KeyFieldName", {"FieldName"}, false},
      {"DROPLIST", "KeyFieldValue", {"FieldName", "StringVal"}, false},
      {"USERFILE", "KeyUserID", {"UserID"}, true},
      {"LBFMT", "KeyUserListBox", {"UserID", "ListBox"}, true},
      {"USERDEF", "KeyRecordID", {"RecordID"}, true},
      {"USERDEF", "KeyFile", {"File"}, true},
      {"NETUSER", "KeyUserCompany", {"UserID", "CompanyID"}, true},
      {"POMASTER", "KeyPOID", {"POID"}, true},
      {"PODETAIL", "KeyDetailID", {"DetailID"}, true},
      {"APVENDOR", "KeyVendorID", {"VendorID"}, true},
      {"APINV", "KeyVendorInvoiceNo", {"VendorID", "InvoiceNo"}, false},
      {"GLMASTER", "KeyAccount", {"Account"}, true},
      {"GLFISCAL", "KeyFiscalPeriodDown", {"FiscalPeriod"}, true},
      {"GLTRANS", "KeyRecordID", {"RecordID"}, true},
      {"GLTRANS", "KeyJournalNo", {"JournalNo"}, false},
      {"JCCODE", "KeyCostCode", {"CostCode"}, true},
      {"JCHEADER", "KeyJobID", {"JobID"}, true},
      {"JCCOST", "KeyRecordID", {"RecordID"}, true},
      {"JCCOST", "KeyEntryMask", {"RecordID"}, false},
      {"JCCOST", "KeyJobCodeType", {"JobID", "CostCode"}, false},
      {"JCCOH", "KeyJobID", {"JobID"}, false},
      {"JCCOH", "KeyCOID", {"COID"}, true},
      {"JCCOD", "KeyCOID", {"COID"}, false},
      {"JCCOD", "KeyCODID", {"CODID"}, true},
      {"EQHEADER", "KeyEquipmentID", {"EquipmentID"}, true},
      {"EQCOST", "KeyCostCategory", {"CostCategory"}, false},
      {"EQCOST", "KeyRecordID", {"RecordID"}, true},
      {"EQCODE", "KeyCategoryID", {"CategoryID"}, true},
      {"ARCUST", "KeyCustomerID", {"CustomerID"}, true},
      {"ARINV", "KeyInvoiceID", {"InvoiceID"}, true},
      {"ARINV", "KeyCustomerID", {"CustomerID"}, false},
      {"ARINV", "KeyCustomerInvoiceNo", {"CustomerID", "InvoiceNo"}, false},
      {"ARINVB", "KeyInvoiceID", {"InvoiceID"}, true},
      {"ARDETAIL", "KeyDetailID", {"DetailID"}, true},
      {"ARDETAIL", "KeyInvoiceID", {"InvoiceID"}, false},
      {"ARDETB", "KeyDetailID", {"DetailID"}, true},
      {"ARDETB", "KeyInvoiceID", {"InvoiceID"}, false},
      {"CSHEADER", "KeyRecordID", {"RecordID"}, true},
      {"CSDETAIL", "KeyDetailID", {"DetailID"}, true},
      {"CSDETB", "KeyHeaderID", {"HeaderID"}, false},
  };
  for (const auto& d : keys) {
    SCOPED_TRACE(std::string(d.file) + ":" + d.key);
    const FileSchema& s = Schema(d.file);
    int i = s.KeyIndex(d.key);
    // A key that is not found gives a negative index, which as an unsigned subscript would lie far
    // outside keys, so the test must stop here.
    ASSERT_GE(i, 0);
    const data::KeyDef& k = s.keys[static_cast<std::size_t>(i)];
    EXPECT_EQ(KeyFields(s, k), d.fields);
    EXPECT_EQ(k.unique(), d.unique);
  }
  // The second file set has no posted key and no item key; the fiscal period key runs downwards.
  EXPECT_LT(Schema("INTICKB").KeyIndex("KeyPosted"), 0);
  EXPECT_LT(Schema("INTKDETB").KeyIndex("KeyItemID"), 0);
  // Reading forwards by this key gives the highest period first.
  EXPECT_TRUE(Schema("GLFISCAL").Key("KeyFiscalPeriodDown").parts[0].descending);
}

TEST(SchemasTest, AutoNumberedFields) {
  const std::vector<std::pair<const char*, const char*>> numbered = {
      {"INMASTER", "RecordID"}, {"INPRICE", "RecordID"},  {"INVENDOR", "RecordID"}, {"INASMBLY", "RecordID"},
      {"INTICKET", "TicketID"}, {"INTICKB", "TicketID"},  {"INTKDET", "DetailID"},  {"INTKDETB", "DetailID"},
      {"INASHD", "RecordID"},   {"INASHDB", "RecordID"},  {"INSERIAL", "SerialID"}, {"POLIMITS", "LimitID"},
      {"LIMLIST", "RecordID"},  {"MEMLIMIT", "RecordID"}, {"JCLIMITS", "LimitID"},  {"NOTES", "RecordID"},
      {"IMAGES", "RecordID"},   {"DROPLIST", "RecordID"}, {"USERLOG", "RecordID"},  {"LBFMT", "RecordID"},
      {"POMASTER", "POID"},     {"PODETAIL", "DetailID"},
  };
  for (const auto& [file, field] : numbered) {
    SCOPED_TRACE(file);
    const FileSchema& s = Schema(file);
    // Both sides are positions in fields, so the field may move within the record as long as the
    // numbering moves with it.
    EXPECT_EQ(s.autoNumberField, s.FieldIndex(field));
  }
  // -1 stands for a file without a numbered field.
  EXPECT_EQ(Schema("INBATCH").autoNumberField, -1);  // batch numbers are entered by the user
}

// The forms' field history names ticket, line and batch fields by their number in the record.
TEST(SchemasTest, FieldNumbersFollowTheRecordLayouts) {
  const std::vector<std::tuple<const char*, int, const char*>> numbered = {
      {"INBATCH", 1, "BatchID"},
      {"INBATCH", 3, "UserID"},
      {"INBATCH", 4, "Description"},
      {"INBATCH", 8, "Repeating"},
      {"INBATCH", 9, "Frequency"},
      {"INBATCH", 10, "DateLastPosting"},
      {"INBATCH", 11, "DefaultDetailType"},
      {"INBATCH", 13, "ReInsert"},
      {"INTICKET", 2, "TicketNumber"},
      {"INTICKET", 4, "Description"},
      {"INTICKET", 9, "Date"},
      {"INTICKET", 10, "DefaultLocFrom"},
      {"INTICKET", 15, "DefaultAccount"},
      {"INTICKET", 21, "Type"},
      {"INTKDET", 4, "Type"},
      {"INTKDET", 6, "LocationFrom"},
      {"INTKDET", 16, "ItemID"},
      {"INTKDET", 17, "Quantity"},
      {"INTKDET", 21, "Account"},
      {"INTKDET", 27, "CostOfGoodsSold"},
      {"INTKDET", 28, "UnitName"},
      {"INTKDET", 30, "Filled"},
      {"INTKDETB", 19, "UnitCost"},
  };
  for (const auto& [file, number, field] : numbered) {
    // The numbers in the table count from 1 and the indexes from 0: ItemID is field 16 of INTKDET,
    // so its index must be 15. A field inserted before it would shift it and every later one, and
    // the numbers that the forms use would then point at the wrong fields.
    EXPECT_EQ(Schema(file).FieldIndex(field), number - 1) << file << " field " << number;
  }
  // Type is field 21, so it is also the last one. The count catches a field added at the end,
  // which would shift none of the numbers above.
  EXPECT_EQ(Schema("INTICKET").fields.size(), 21u);
}

// Compares two files field by field in record order, by name, type, size and decimal places. The
// field named in `except` must still have the same name and position in both files; only its type,
// size and places may differ.
void ExpectSameFields(const FileSchema& a, const FileSchema& b, const std::string& except = {}) {
  // Keeps the loop from reading past the end of the shorter list. ASSERT leaves only this
  // function, so the calling test goes on with its next check.
  ASSERT_EQ(a.fields.size(), b.fields.size());
  for (std::size_t i = 0; i < a.fields.size(); ++i) {
    SCOPED_TRACE(a.fields[i].name);
    EXPECT_EQ(a.fields[i].name, b.fields[i].name);
    if (a.fields[i].name == except) continue;
    EXPECT_EQ(a.fields[i].type, b.fields[i].type);
    EXPECT_EQ(a.fields[i].size, b.fields[i].size);
    EXPECT_EQ(a.fields[i].places, b.fields[i].places);
  }
}

// The files of a pair have the same layout but not the same storage. UnitCost is the one permitted
// difference: a floating-point number in INTKDET and a decimal of size 15 with 4 places in
// INTKDETB, so it is left out of the comparison and checked separately.
TEST(SchemasTest, TwinFilesShareTheirLayoutsInTablesOfTheirOwn) {
  ExpectSameFields(Schema("INTICKET"), Schema("INTICKB"));
  ExpectSameFields(Schema("INASHD"), Schema("INASHDB"));
  ExpectSameFields(Schema("INTKDET"), Schema("INTKDETB"), "UnitCost");
  const auto& real = Schema("INTKDET").Field("UnitCost");
  const auto& dec = Schema("INTKDETB").Field("UnitCost");
  EXPECT_EQ(real.type, FieldType::kReal);
  EXPECT_EQ(dec.type, FieldType::kDecimal);
  EXPECT_EQ(dec.size, 15);
  EXPECT_EQ(dec.places, 4);

  std::set<std::string> tables;
  for (const char* f : {"INTICKET", "INTICKB", "INTKDET", "INTKDETB", "INASHD", "INASHDB"}) {
    tables.insert(Schema(f).table);
  }
  // Six files give six entries only if no two of them name the same table.
  EXPECT_EQ(tables.size(), 6u);
  EXPECT_EQ(Schema("INTKDETB").prefix, "INTDB");
  EXPECT_EQ(Schema("INTKDETB").label, "INTkDetB");
}

// An alias is a second definition over one table, so whatever describes the stored rows must agree
// with its file: fields, keys, key flags and the numbered field. Only the prefix is expected to be
// its own.
TEST(SchemasTest, AliasesShareTheTableOfTheirFile) {
  for (auto [alias, file, prefix] :
       {std::tuple{"INMASTERALIAS", "INMASTER", "INM1"}, std::tuple{"INPRICEALIAS", "INPRICE", "INP1"}}) {
    SCOPED_TRACE(alias);
    const FileSchema& a = Schema(alias);
    const FileSchema& f = Schema(file);
    EXPECT_EQ(a.table, f.table);
    EXPECT_EQ(a.prefix, prefix);
    ExpectSameFields(a, f);
    ASSERT_EQ(a.keys.size(), f.keys.size());
    // Keys are compared by position, so an alias must define them in the same order as its file.
    // Comparing field indexes is enough, because the fields were just compared in order.
    for (std::size_t i = 0; i < a.keys.size(); ++i) {
      EXPECT_EQ(a.keys[i].name, f.keys[i].name);
      EXPECT_EQ(a.keys[i].fieldIndexes, f.keys[i].fieldIndexes);
      EXPECT_EQ(a.keys[i].flags, f.keys[i].flags);
    }
    EXPECT_EQ(a.autoNumberField, f.autoNumberField);
  }
  // Every other file has a table of its own.
  std::set<std::string> tables;
  for (const FileSchema* s : AllSchemas()) tables.insert(s->table);
  // The two aliases bring no table of their own, so the count is two less than the number of
  // definitions. Adding another alias means changing this number.
  EXPECT_EQ(tables.size(), AllSchemas().size() - 2);
}

// Sets fields through their definitions, by name, and looks at the record afterwards: the limits
// of the declared type must apply there just as for a typed member.
TEST(SchemasTest, GenericFieldAccessKeepsDeclaredPrecision) {
  const FileSchema& s = Schema("INTKDETB");
  INTKDETBRecord line;
  // The fifth place is rounded into the fourth, not cut off: 12.34567 becomes 12.3457.
  s.Field("UnitCost").set(&line, core::Decimal::FromString("12.34567"));
  EXPECT_EQ(line.UnitCost.ToString(), "12.3457");
  INTKDETRecord first;
  // The same field in the first file is a double, so no rounding to 4 places takes place.
  Schema("INTKDET").Field("UnitCost").set(&first, 12.34567);
  EXPECT_DOUBLE_EQ(first.UnitCost, 12.34567);
  INMASTERRecord item;
  // The definition of the alias works on the record type of its file. ItemID holds 25 characters,
  // so the last 5 of the 30 are dropped.
  Schema("INMASTERALIAS").Field("INM1:ItemID").set(&item, std::string(30, 'X'));
  EXPECT_EQ(item.ItemID.str(), std::string(25, 'X'));
}

}  // namespace
}  // namespace plr::plrdata
