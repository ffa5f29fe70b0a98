// How field values are stored in SQLite columns.
//
// Texts are stored right-trimmed (STRING) or as given (CSTRING); integers, dates and times as
// integers; REAL and SREAL as reals. A DECIMAL(d,p) with d <= 18 is stored as its value scaled by
// 10^p (an exact integer that orders numerically); a wider one as a fixed-width text that orders as
// the number does: "P" and d digits for zero and positive values, "N" and the nines' complement of
// the d digits for negative ones.
#pragma once

#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/value.h"
#include "platform/data/db.h"
#include "platform/data/schema.h"

namespace plr::data::sqlite {

enum class Storage : std::uint8_t { kInteger, kReal, kText, kWide };

Storage StorageOf(const FieldDef& f);
inline bool IsWideDecimal(const FieldDef& f) {
  return f.type == FieldType::kDecimal && f.size > 18;
}
// Column declaration: type and default ("INTEGER NOT NULL DEFAULT 0").
std::string ColumnDeclaration(const FieldDef& f);
// A short tag naming the stored form (changes when a field's storage changes): "I", "I4", "R", "T", "W31.15".
std::string EncodingTag(const FieldDef& f);

// Stored form of a field value (what FieldDef::get answers).
core::Value EncodeValue(const FieldDef& f, const core::Value& v);
// Stored form of a constant compared with the field (a filter or locator value): like EncodeValue,
// but a number with more places than the field keeps them (bound as a real) and texts are not cut.
core::Value EncodeConstant(const FieldDef& f, const core::Value& v);
// Field value (as FieldDef::get answers it) of a stored value.
core::Value DecodeValue(const FieldDef& f, const core::Value& stored);
// Stored form of the field of a record.
core::Value EncodeField(const FieldDef& f, const void* record);

std::string EncodeWide(const core::Decimal& d, int digits, int places);
core::Decimal DecodeWide(std::string_view s, int places);

// A value stored in the form an encoding tag describes (EncodingTag of the field as it was), as a
// field value: to convert a column whose stored form changed.
core::Value DecodeTagged(const std::string& tag, const core::Value& stored);

// Binding and reading (on a statement of either backend; the sqlite3_stmt forms for tools that use
// the embedded engine directly).
void BindStored(db::Cursor& stmt, int index, const core::Value& stored);
void BindField(db::Cursor& stmt, int index, const FieldDef& f, const void* record);
// Whether the field of the record is stored as its column's default (ColumnDeclaration): an empty
// text, an integer 0, a real +0.0. A wide decimal is never answered blank.
bool StoredAsDefault(const FieldDef& f, const void* record);
// BindField with a text field's bytes bound where the record holds them (BindTextInPlace): for a
// write whose record stays unchanged until the statement has run.
void BindFieldInPlace(db::Cursor& stmt, int index, const FieldDef& f, const void* record);
core::Value ColumnStored(const db::Cursor& stmt, int col);
void BindStored(sqlite3_stmt* stmt, int index, const core::Value& stored);
void BindField(sqlite3_stmt* stmt, int index, const FieldDef& f, const void* record);
core::Value ColumnStored(sqlite3_stmt* stmt, int col);
// Whether a stored value can be given to the field: integers within the range of the field's type,
// decimals within their digits, SREAL within a float's range, a wide decimal's text of its width.
// A value that does not fit was written by another program or read from a damaged page; it is
// never wrapped, rounded into range or thrown out of a read.
bool StoredFits(const FieldDef& f, const core::Value& stored);
// The same for a stored value as SQLite types it (SQLITE_INTEGER: `i`, SQLITE_FLOAT: `d`, SQLITE_TEXT:
// `t`), and for a result column, without copying it.
bool StoredFits(const FieldDef& f, int type, std::int64_t i, double d, std::string_view t);
// The integers a stored integer of the field may be, [low, high] (low > high when none fits): what
// StoredFits answers for an SQLITE_INTEGER, as bounds a reader can check row by row.
void StoredIntegerBounds(const FieldDef& f, std::int64_t& low, std::int64_t& high);
bool ColumnFits(const db::Cursor& stmt, int col, const FieldDef& f);
bool ColumnFits(sqlite3_stmt* stmt, int col, const FieldDef& f);
// Reads a column into the field; false (and the field cleared) when the value does not fit it.
[[nodiscard]] bool ColumnToField(const db::Cursor& stmt, int col, const FieldDef& f, void* record);

// Rows read ahead and a view's pages keep their values flat (db::Cell, read with Cursor::AppendCells).
using db::Cell;
// How a cell goes into its field, worked out from the field once per page of rows rather than per value.
struct CellDecode {
  const FieldDef* field = nullptr;
  Storage storage = Storage::kText;
  FieldDef::Slot slot = FieldDef::Slot::kNone;  // the field's slot in the record (FieldDef::slot)
  std::uint32_t offset = 0;
  // The longest text (in bytes) the field takes as it stands: no more characters than the field
  // holds whatever their encoding (a STRING's size, a CSTRING's size less one).
  std::uint32_t textBytes = 0;
  int places = 0;
  std::int64_t low = 0, high = 0;  // the stored integers that fit the field
};
CellDecode CellDecodeOf(const FieldDef& f);

// Sets the field from a value as read (its type, its number as a Cell's bits, a text's bytes), or
// clears it and answers false when the value does not fit it (StoredFits): the general case of
// DecodeInto.
bool DecodeSlow(const CellDecode& d, int type, std::uint64_t bits, std::string_view text, void* record);

// Sets a field's std::string to a text other than the one it holds.
void StoreOtherText(std::string& s, std::string_view text);
// Writes a text the field keeps as it stands into its std::string. A field that already holds the
// same bytes (a blank field, or the value of the row before, as streams of like rows give) is left
// as it is.
[[gnu::always_inline]] inline bool StoreText(char* slot, std::string_view text) {
  std::string& s = *reinterpret_cast<std::string*>(slot);
  if (text.size() == s.size()) {
    // A text of the same length (a code or id of a like row) is copied over the one held.
    if (!db::SameTextBytes(s, text)) db::CopyTextBytes(s.data(), text.data(), text.size());
  } else {
    StoreOtherText(s, text);
  }
  return true;
}
// Writes an integer that fits into a slot of its type.
template <class T>
inline bool StoreInteger(char* slot, std::int64_t i) {
  *reinterpret_cast<T*>(slot) = static_cast<T>(i);
  return true;
}

// The same, the common cases written straight into the field's slot: a text that the field takes as
// it stands (no longer than its width, no trailing blank), an integer within the field's range, a
// decimal stored scaled at its places within its digits, a real. The result is what the field's
// setter makes of the value.
[[gnu::always_inline]] inline bool DecodeInto(const CellDecode& d, int type, std::uint64_t bits,
                                              std::string_view text, void* record) {
  using Slot = FieldDef::Slot;
  char* slot = static_cast<char*>(record) + d.offset;
  const auto i = static_cast<std::int64_t>(bits);
  const bool integer = type == db::kTypeInteger && i >= d.low && i <= d.high;
  switch (d.slot) {
    case Slot::kString:
      if (type == db::kTypeText && text.size() <= d.textBytes && (text.empty() || text.back() != ' '))
        return StoreText(slot, text);
      break;
    case Slot::kCString:
      if (type == db::kTypeText && text.size() <= d.textBytes) return StoreText(slot, text);
      break;
    case Slot::kDecimal:
      if (integer && d.storage == Storage::kInteger) {
        *reinterpret_cast<core::Decimal*>(slot) = core::Decimal::FromParts(i, d.places);
        return true;
      }
      break;
    case Slot::kU8:
      if (integer) return StoreInteger<std::uint8_t>(slot, i);
      break;
    case Slot::kI16:
      if (integer) return StoreInteger<std::int16_t>(slot, i);
      break;
    case Slot::kU16:
      if (integer) return StoreInteger<std::uint16_t>(slot, i);
      break;
    case Slot::kI32:
      if (integer) return StoreInteger<std::int32_t>(slot, i);
      break;
    case Slot::kU32:
      if (integer) return StoreInteger<std::uint32_t>(slot, i);
      break;
    case Slot::kReal:
      if (type == db::kTypeFloat) {
        *reinterpret_cast<double*>(slot) = std::bit_cast<double>(bits);
        return true;
      }
      break;
    default:
      break;
  }
  return DecodeSlow(d, type, bits, text, record);
}
[[gnu::always_inline]] inline bool DecodeInto(const CellDecode& d, const Cell& cell, const std::string& text,
                                              void* record) {
  return DecodeInto(d, cell.type, cell.bits,
                    cell.type == db::kTypeText ? cell.Text(text) : std::string_view(), record);
}
// Sets `v` to the field value (as FieldDef::get answers it) of a cell, keeping the storage of a text
// `v` holds; false, `v` untouched, when the value does not fit the field.
bool CellValue(const CellDecode& d, const Cell& cell, const std::string& text, core::Value& v);
// The same for a value of a statement's row read in place (Cursor::ReadColumns).
bool ColumnValueOf(const CellDecode& d, const db::ColumnValue& c, core::Value& v);
// Sets `v` to the stored value of a cell as ColumnStored answers it (an integer, a real, a text or
// nothing), keeping the storage of a text `v` holds.
void CellStored(const Cell& cell, const std::string& text, core::Value& v);
void ColumnStoredInto(const db::ColumnValue& c, core::Value& v);
// Sets the fields of one row, field `plan[i].field` from `cells[i]` (DecodeInto). A
// value that does not fit leaves its field cleared; answers the first such field, nullptr when none.
const FieldDef* SetFromCells(const CellDecode* plan, const Cell* cells, std::size_t count,
                             const std::string& text, void* record);
// The same from the columns of a statement's row read in place (Cursor::ReadColumns): a row decoded
// straight into the record.
const FieldDef* SetFromColumns(const CellDecode* plan, const db::ColumnValue* values, std::size_t count,
                               void* record);

// The cell a field of the record makes as stored (its text appended to `text`), as a read of the
// stored value gives it back; and whether two cells hold the same stored value (same type, same
// number bit for bit, same bytes).
void FieldCell(const FieldDef& f, const void* record, Cell& cell, std::string& text);
bool SameCell(const Cell& a, const std::string& textA, const Cell& b, const std::string& textB);

// Collation PLRNOCASE (texts compared as the runtime compares them without regard to case) and the
// SQL function plr_upper(x); registered on every connection.
int CompareNoCase(int la, const void* a, int lb, const void* b);
int RegisterFunctions(sqlite3* db);

}  // namespace plr::data::sqlite
