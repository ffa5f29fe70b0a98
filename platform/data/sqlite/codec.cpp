/*
 * Translates between record fields and the values their SQLite columns hold, in both directions.
 * StorageOf picks one of four stored forms, and the encoders, decoders and range checks branch on
 * that choice. Writing goes through DirectStored, which hands a value straight from the record to
 * a sink, or else through EncodeValue and VisitStored to the same kind of sink: a statement
 * parameter, a cell or a core::Value. Reading checks a stored value against its field before
 * setting it, and clears the field when it does not fit. For many rows a CellDecode is worked out
 * once per field and reused for each value. RegisterFunctions has to run on a connection before
 * its SQL uses PLRNOCASE or plr_upper.
 */
#include "platform/data/sqlite/codec.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "platform/core/text.h"
#include "platform/data/sqlite/connection.h"

namespace plr::data::sqlite {

namespace {

using Mantissa = core::Decimal::Mantissa;

// Powers 10^0 to 10^38, worked out at compile time. 10^38 is the largest power of ten below 2^127,
// so a longer table would overflow a signed 128-bit integer.
constexpr std::array<Mantissa, 39> kPow10 = [] {
  std::array<Mantissa, 39> t{};
  t[0] = 1;
  for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
  return t;
}();

// Zero or a negative n gives 1. An n above 38 throws std::out_of_range from at() instead of
// reading past the table.
Mantissa Pow10(int n) {
  return n <= 0 ? 1 : kPow10.at(static_cast<std::size_t>(n));
}

// Both text types share Storage::kText, but only kString passes through core::ClipView; a kCString
// keeps its trailing blanks.
bool IsStringField(const FieldDef& f) {
  return f.type == FieldType::kString;
}

// Joins several lambdas into one callable, so that a sink picks its branch by the type of the
// value at compile time.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Written out: clang 14 deduces no aggregate's arguments (a C++20 feature it lacks).
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// Hands the field's stored form to `sink` (as a std::string_view, std::int64_t or double) where the
// layout reads it straight from the record; false where it must go through the field's value
// (EncodeValue).
template <typename Sink>
bool DirectStored(const FieldDef& f, const void* record, Sink&& sink) {
  // The sink is called once when the answer is true and not at all when it is false, so a caller
  // can fall back to EncodeValue without handing over a value twice.
  switch (StorageOf(f)) {
    case Storage::kText:
      if (f.getText) {
        // The view is passed on without a copy. BindFieldInPlace depends on this, because its
        // statement reads the bytes after this call has returned.
        std::string_view t = f.getText(record);
        if (IsStringField(f)) t = core::ClipView(t);
        sink(t);
        return true;
      }
      break;
    case Storage::kInteger:
      if (f.getScaled) {
        std::int64_t v = 0;
        // The getter may decline a value. Nothing has reached the sink then, and the caller
        // encodes the field through its core::Value.
        if (f.getScaled(record, v)) {
          sink(v);
          return true;
        }
      }
      break;
    case Storage::kReal:
      if (f.getReal) {
        sink(f.getReal(record));
        return true;
      }
      break;
    case Storage::kWide:
      break;
  }
  return false;
}

// Hands a stored value to `sink` as a std::string_view (a decimal as its text), std::int64_t,
// double, or std::monostate for null.
template <typename Sink>
void VisitStored(const core::Value& stored, Sink&& sink) {
  // The case numbers are the positions of the alternatives in core::Value. If that order changed,
  // std::get would throw std::bad_variant_access here, so the two must change together.
  switch (stored.index()) {
    case 1:
      sink(std::get<std::int64_t>(stored));
      break;
    case 2:
      sink(std::get<double>(stored));
      break;
    case 3: {
      // This text dies when the case ends, so a sink called from here has to copy it. That is why
      // binders used with VisitStored leave inPlace false.
      const std::string s = std::get<core::Decimal>(stored).ToString();
      sink(std::string_view(s));
      break;
    }
    case 4:
      sink(std::string_view(std::get<std::string>(stored)));
      break;
    default:
      sink(std::monostate{});
      break;
  }
}

// Binds a stored value to a statement parameter.
struct Binder {
  db::Cursor& stmt;
  int index;
  bool inPlace = false;  // a text that stays in place until the statement has run (BindTextInPlace)
  void operator()(std::string_view v) const {
    if (inPlace) {
      stmt.BindTextInPlace(index, v);
    } else {
      stmt.BindText(index, v);
    }
  }
  void operator()(std::int64_t v) const { stmt.BindInt64(index, v); }
  void operator()(double v) const { stmt.BindDouble(index, v); }
  void operator()(std::monostate) const { stmt.BindNull(index); }
};

}  // namespace

// The limit of 18 digits follows from the 64-bit integer: 10^18 - 1 fits, while 19 nines exceed
// its maximum of about 9.22 * 10^18. The result decides the format of data already in tables, so a
// change here needs the old columns converted (see EncodingTag and DecodeTagged). IsWideDecimal in
// the header repeats the same limit.
Storage StorageOf(const FieldDef& f) {
  switch (f.type) {
    case FieldType::kString:
    case FieldType::kCString:
      return Storage::kText;
    case FieldType::kDecimal:
      return f.size > 18 ? Storage::kWide : Storage::kInteger;
    case FieldType::kReal:
    case FieldType::kSReal:
      return Storage::kReal;
    default:
      return Storage::kInteger;
  }
}

// The default has to be the stored form of the field's empty value, since StoredAsDefault lets a
// caller treat such a field as equal to the column default. For a wide decimal that is an encoded
// zero: with 20 digits, "P" followed by 20 zeros. It consists of a letter and digits only, so it
// needs no quoting inside the SQL literal.
std::string ColumnDeclaration(const FieldDef& f) {
  switch (StorageOf(f)) {
    case Storage::kText:
      return "TEXT NOT NULL DEFAULT ''";
    case Storage::kReal:
      return "REAL NOT NULL DEFAULT 0";
    case Storage::kWide:
      return "TEXT NOT NULL DEFAULT '" + EncodeWide(core::Decimal(), f.size, f.places) + "'";
    case Storage::kInteger:
      break;
  }
  return "INTEGER NOT NULL DEFAULT 0";
}

// A narrow decimal's tag carries its places but not its digits: going from 9 to 12 digits at 2
// places stays "I2", because the scaled integers do not change. A wide decimal's tag carries both,
// because the digits set the width of the text.
std::string EncodingTag(const FieldDef& f) {
  switch (StorageOf(f)) {
    case Storage::kText:
      return f.type == FieldType::kCString ? "C" : "T";
    case Storage::kReal:
      return "R";
    case Storage::kWide:
      return "W" + std::to_string(f.size) + "." + std::to_string(f.places);
    case Storage::kInteger:
      break;
  }
  return f.type == FieldType::kDecimal ? "I" + std::to_string(f.places) : "I";
}

// Builds a text whose byte order is the numeric order. With 4 digits and 2 places, 1.50 becomes
// "P0150", -1.50 becomes "N9849" and -2.00 becomes "N9799", which sorts before it. The lone
// letters "M" and "Q" stand for values too large to store: M sorts before N and Q after P, so
// comparisons still come out right at both ends.
std::string EncodeWide(const core::Decimal& d, int digits, int places) {
  core::Decimal r;
  try {
    // Rounding is skipped when the scale already matches. A rounding that throws is answered by
    // the sign alone, as a value beyond the digits is.
    r = d.scale() == places ? d : d.Round(places);
  } catch (const std::exception&) {
    return d.IsNegative() ? "M" : "Q";
  }
  const Mantissa m = r.mantissa();
  const bool negative = m < 0;
  Mantissa magnitude = negative ? -m : m;
  // The width is exact, so the magnitude must stay below 10^digits; with 4 digits, 9999 still fits
  // and 10000 gives "Q".
  if (magnitude >= Pow10(digits)) return negative ? "M" : "Q";  // beyond every stored value
  std::string out(static_cast<std::size_t>(digits) + 1, '0');
  out[0] = negative ? 'N' : 'P';
  // Digits are taken from the low end and written right to left. The loop runs over all positions
  // even once the magnitude is 0, because the leading zeros of a negative number must turn into
  // nines for the order to hold.
  for (int i = digits; i >= 1; --i) {
    const int digit = static_cast<int>(magnitude % 10);
    magnitude /= 10;
    out[static_cast<std::size_t>(i)] = static_cast<char>('0' + (negative ? 9 - digit : digit));
  }
  return out;
}

// Reverses EncodeWide: "N9849" gives the digits 0150 and, negated at 2 places, -1.50. The number
// of digits is not checked here; StoredFits compares it with the field's.
core::Decimal DecodeWide(std::string_view s, int places) {
  // A text without a sign letter and at least one digit reads as zero, and that includes the lone
  // "M" and "Q" of EncodeWide.
  if (s.size() < 2 || (s[0] != 'P' && s[0] != 'N')) return core::Decimal::FromParts(0, places);
  const bool negative = s[0] == 'N';
  Mantissa m = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return core::Decimal::FromParts(0, places);
    const int digit = negative ? 9 - (c - '0') : c - '0';
    m = m * 10 + digit;
  }
  return core::Decimal::FromParts(negative ? -m : m, places);
}

core::Value EncodeValue(const FieldDef& f, const core::Value& v) {
  switch (StorageOf(f)) {
    case Storage::kText: {
      std::string s = detail::ValueAsString(v);
      // The string is shortened in place to the clipped length, which saves a second copy.
      if (IsStringField(f)) s.resize(core::ClipView(s).size());
      return core::Value(std::move(s));
    }
    case Storage::kReal:
      return core::Value(detail::ValueAsDouble(v));
    case Storage::kWide:
      return core::Value(EncodeWide(detail::ValueAsDecimal(v), f.size, f.places));
    case Storage::kInteger:
      break;
  }
  if (f.type == FieldType::kDecimal) {
    std::int64_t m = 0;
    const core::Decimal d = detail::ValueAsDecimal(v);
    // When no 64-bit integer comes out, the value goes to the end of the integer range on its own
    // side. Comparisons then still order it beyond the field's real values, which stay below 10^18
    // in magnitude.
    if (!detail::ScaledMantissa(d, f.places, m)) {
      m = d.IsNegative() ? std::numeric_limits<std::int64_t>::min()
                         : std::numeric_limits<std::int64_t>::max();
    }
    return core::Value(m);
  }
  return core::Value(detail::ValueAsInt(v));
}

core::Value EncodeConstant(const FieldDef& f, const core::Value& v) {
  const Storage storage = StorageOf(f);
  if (storage == Storage::kText) {
    std::string s = detail::ValueAsString(v);
    if (IsStringField(f)) s.resize(core::ClipView(s).size());
    return core::Value(std::move(s));
  }
  if (storage == Storage::kInteger) {
    // A constant with places the column cannot hold compares as a real of the stored scale.
    const core::Decimal d = detail::ValueAsDecimal(v);
    // Integers, dates and times count as decimals without places, so 2.5 compared with an integer
    // column stays 2.5.
    const int places = f.type == FieldType::kDecimal ? f.places : 0;
    std::int64_t m = 0;
    // The mantissa is turned back into a decimal to see whether anything was lost. For 1.005
    // against a column of 2 places the round trip cannot give 1.005, so the constant becomes the
    // real 100.5. That lies between the stored integers 100 and 101, so it equals neither and
    // orders correctly against both.
    if (detail::ScaledMantissa(d, places, m) && core::Decimal::FromParts(m, places) == d)
      return core::Value(m);
    return core::Value(d.ToDouble() * std::pow(10.0, places));
  }
  return EncodeValue(f, v);
}

// The inverse of EncodeValue, which also accepts a stored value of another type than the column's
// form, because SQLite does not force a column to hold one type.
core::Value DecodeValue(const FieldDef& f, const core::Value& stored) {
  switch (StorageOf(f)) {
    case Storage::kText:
      return core::Value(detail::ValueAsString(stored));
    case Storage::kReal:
      return core::Value(detail::ValueAsDouble(stored));
    case Storage::kWide:
      if (const auto* s = std::get_if<std::string>(&stored)) return core::Value(DecodeWide(*s, f.places));
      return core::Value(detail::ValueAsDecimal(stored));
    case Storage::kInteger:
      break;
  }
  if (f.type == FieldType::kDecimal) {
    if (const auto* i = std::get_if<std::int64_t>(&stored))
      return core::Value(core::Decimal::FromParts(*i, f.places));
    // A scaled column can hold something other than an integer, such as a real. It is still in
    // scaled units, so it is divided by 10^places: 150.5 at 2 places is 1.505.
    return core::Value(detail::ValueAsDecimal(stored) /
                       core::Decimal::FromParts(static_cast<Mantissa>(Pow10(f.places)), 0));
  }
  return core::Value(detail::ValueAsInt(stored));
}

// The text sink makes its own std::string, so the result does not depend on the record afterwards.
// The generic lambda takes the integer and the real; for a text the exact string_view overload
// wins.
core::Value EncodeField(const FieldDef& f, const void* record) {
  core::Value stored;
  if (DirectStored(f, record,
                   Overloaded{[&](std::string_view t) { stored = core::Value(std::string(t)); },
                              [&](auto v) { stored = core::Value(v); }}))
    return stored;
  return EncodeValue(f, f.get(record));
}

// A stored value of a column in the form `tag` describes, as a field value.
core::Value DecodeTagged(const std::string& tag, const core::Value& stored) {
  // Works from the tag alone, since the field may have changed since the value was written. With
  // "I4" the integer 12345 becomes 1.2345; with "W31.15" only the 15 is needed, as the text brings
  // its own width. Tags for reals, texts and plain integers return the value as stored.
  if (tag.empty()) return stored;
  switch (tag[0]) {
    case 'I':
      if (tag.size() > 1) {
        const int places = std::stoi(tag.substr(1));
        if (const auto* i = std::get_if<std::int64_t>(&stored))
          return core::Value(core::Decimal::FromParts(*i, places));
      }
      return stored;
    case 'W': {
      const auto dot = tag.find('.');
      const int places = dot == std::string::npos ? 0 : std::stoi(tag.substr(dot + 1));
      if (const auto* s = std::get_if<std::string>(&stored)) return core::Value(DecodeWide(*s, places));
      return stored;
    }
    default:
      return stored;
  }
}

void BindStored(db::Cursor& stmt, int index, const core::Value& stored) {
  VisitStored(stored, Binder{stmt, index});
}

void BindField(db::Cursor& stmt, int index, const FieldDef& f, const void* record) {
  const Binder bind{stmt, index};
  if (!DirectStored(f, record, bind)) VisitStored(EncodeValue(f, f.get(record)), bind);
}

// False also covers fields that DirectStored cannot read directly, so it means "not known to be
// the default" and a caller must then write the value.
bool StoredAsDefault(const FieldDef& f, const void* record) {
  bool blank = false;
  DirectStored(
      f, record,
      Overloaded{[&](std::string_view t) { blank = t.empty(); }, [&](std::int64_t v) { blank = v == 0; },
                 [&](double v) { blank = std::bit_cast<std::uint64_t>(v) == 0; }});
  return blank;
}

void BindFieldInPlace(db::Cursor& stmt, int index, const FieldDef& f, const void* record) {
  // Only a text read from the record itself stays in place; an encoded value is a temporary.
  if (!DirectStored(f, record, Binder{stmt, index, true})) {
    VisitStored(EncodeValue(f, f.get(record)), Binder{stmt, index});
  }
}

// The column's own type decides, not the field's, so the value comes back unconverted. A blob is
// returned as a string of its bytes, and null as an empty core::Value.
core::Value ColumnStored(const db::Cursor& stmt, int col) {
  switch (stmt.ColumnType(col)) {
    case db::kTypeInteger:
      return core::Value(stmt.ColumnInt64(col));
    case db::kTypeFloat:
      return core::Value(stmt.ColumnDouble(col));
    case db::kTypeText:
    case SQLITE_BLOB:
      return core::Value(std::string(stmt.ColumnText(col)));
    default:
      return core::Value();
  }
}

void BindStored(sqlite3_stmt* stmt, int index, const core::Value& stored) {
  Cursor c(stmt, false);
  BindStored(c, index, stored);
}

void BindField(sqlite3_stmt* stmt, int index, const FieldDef& f, const void* record) {
  Cursor c(stmt, false);
  BindField(c, index, f, record);
}

core::Value ColumnStored(sqlite3_stmt* stmt, int col) {
  return ColumnStored(Cursor(stmt, false), col);
}

namespace {

// The range of the integers a field of an integer type holds.
bool IntegerRange(const FieldDef& f, std::int64_t& low, std::int64_t& high) {
  // For a type outside this list both bounds are left as the caller set them; StoredIntegerBounds
  // relies on that.
  switch (f.type) {
    case FieldType::kByte:
      low = 0, high = std::numeric_limits<std::uint8_t>::max();
      return true;
    case FieldType::kShort:
      low = std::numeric_limits<std::int16_t>::min(), high = std::numeric_limits<std::int16_t>::max();
      return true;
    case FieldType::kUShort:
      low = 0, high = std::numeric_limits<std::uint16_t>::max();
      return true;
    case FieldType::kLong:
    case FieldType::kDate:
    case FieldType::kTime:
      low = std::numeric_limits<std::int32_t>::min(), high = std::numeric_limits<std::int32_t>::max();
      return true;
    case FieldType::kULong:
      low = 0, high = std::numeric_limits<std::uint32_t>::max();
      return true;
    default:
      return false;
  }
}

}  // namespace

void StoredIntegerBounds(const FieldDef& f, std::int64_t& low, std::int64_t& high) {
  // Starts from the full 64-bit range, which stays in force for texts, reals and the widest
  // decimals.
  low = std::numeric_limits<std::int64_t>::min();
  high = std::numeric_limits<std::int64_t>::max();
  const Storage storage = StorageOf(f);
  if (storage == Storage::kText || IntegerRange(f, low, high)) return;
  // The bounds are in scaled units, so places do not matter: with 5 digits they are -99999 and
  // 99999, which at 2 places means -999.99 to 999.99.
  if (storage == Storage::kInteger) {  // a decimal of up to 18 digits, stored scaled
    const std::int64_t limit = static_cast<std::int64_t>(Pow10(f.size));
    low = -limit + 1;
    high = limit - 1;
  } else if (storage == Storage::kWide && f.size - f.places < 19) {  // no 64-bit integer fits
    // An integer in a wide column is not scaled, so its own digits count. Any 64-bit integer has
    // at most 19 digits; DECIMAL(31,15) leaves room for 16, so low above high rejects all of them,
    // while DECIMAL(31,2) leaves 29 and accepts all.
    low = 1;
    high = 0;
  }  // reals and wide decimals of 19 integer digits or more take any
}

bool StoredFits(const FieldDef& f, const core::Value& stored) {
  if (const auto* i = std::get_if<std::int64_t>(&stored)) return StoredFits(f, SQLITE_INTEGER, *i, 0, {});
  if (const auto* d = std::get_if<double>(&stored)) return StoredFits(f, SQLITE_FLOAT, 0, *d, {});
  if (const auto* t = std::get_if<std::string>(&stored)) return StoredFits(f, SQLITE_TEXT, 0, 0, *t);
  return true;  // null: the field is cleared
}

bool StoredFits(const FieldDef& f, int type, std::int64_t i, double d, std::string_view t) {
  const Storage storage = StorageOf(f);
  // A text column takes a value of any type, since any of them can be given as a string.
  if (storage == Storage::kText) return true;
  std::int64_t low = 0, high = 0;
  switch (type) {
    case SQLITE_INTEGER:
      StoredIntegerBounds(f, low, high);
      return i >= low && i <= high;
    case SQLITE_FLOAT: {
      if (f.type == FieldType::kReal) return true;
      // Infinities and NaN are accepted by kReal alone, which has answered already.
      if (!std::isfinite(d)) return false;
      if (f.type == FieldType::kSReal) return std::fabs(d) <= std::numeric_limits<float>::max();
      // These bounds have at most 32 bits, so their conversion to double is exact. Fractions count
      // too: 255.5 does not fit a kByte.
      if (IntegerRange(f, low, high)) return d >= static_cast<double>(low) && d <= static_cast<double>(high);
      // Decimals: the integer part within the field's digits (stored scaled when they are integers).
      const int digits = storage == Storage::kInteger ? f.size : f.size - f.places;
      return std::fabs(d) < std::pow(10.0, digits);
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      // A wide decimal's text is its sign letter and exactly its digits; other texts read as 0.
      if (storage == Storage::kWide && !t.empty() && (t[0] == 'P' || t[0] == 'N'))
        return t.size() == static_cast<std::size_t>(f.size) + 1;
      if (storage == Storage::kWide) return true;
      // A text in a number column reads as the number it starts with.
      try {
        // The converted number goes through the SQLITE_FLOAT case above, so a text meets the same
        // limits as a real. A conversion that throws counts as a value that does not fit and does
        // not end the read.
        return StoredFits(f, SQLITE_FLOAT, 0, detail::ValueAsDecimal(core::Value(std::string(t))).ToDouble(),
                          {});
      } catch (const std::exception&) {
        return false;
      }
    default:
      return true;  // null: the field is cleared
  }
}

bool ColumnFits(const db::Cursor& stmt, int col, const FieldDef& f) {
  if (StorageOf(f) == Storage::kText) return true;
  // The type is asked for before the value is read, because SQLite leaves a column's type
  // undefined once a read has converted it. Each case then uses the reader that matches the type.
  const int type = stmt.ColumnType(col);
  switch (type) {
    case SQLITE_INTEGER:
      return StoredFits(f, type, stmt.ColumnInt64(col), 0, {});
    case SQLITE_FLOAT:
      return StoredFits(f, type, 0, stmt.ColumnDouble(col), {});
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      return StoredFits(f, type, 0, 0, stmt.ColumnText(col));
    default:
      return true;
  }
}

bool ColumnFits(sqlite3_stmt* stmt, int col, const FieldDef& f) {
  return ColumnFits(Cursor(stmt, false), col, f);
}

// Tries the setters that need no core::Value first, then the general check and decode. Each way
// out leaves the field either set or cleared, so no value of an earlier row stays in the record.
bool ColumnToField(const db::Cursor& stmt, int col, const FieldDef& f, void* record) {
  const int type = stmt.ColumnType(col);
  const Storage storage = StorageOf(f);
  // The common cases read the column once, for the check and the value.
  switch (type) {
    // Null counts as a good value: the field is cleared and the answer is still true.
    case db::kTypeNull:
      f.clear(record);
      return true;
    case db::kTypeInteger:
      if (storage == Storage::kInteger && f.setScaled) {
        const std::int64_t v = stmt.ColumnInt64(col);
        // Leaving the switch leads to ColumnFits, which applies the same bounds, clears the field
        // and answers false.
        if (!StoredFits(f, type, v, 0, {})) break;
        f.setScaled(record, v);
        return true;
      }
      break;
    case db::kTypeFloat:
      if (storage == Storage::kReal && f.setReal) {
        const double d = stmt.ColumnDouble(col);
        if (!StoredFits(f, type, 0, d, {})) break;
        f.setReal(record, d);
        return true;
      }
      break;
    case db::kTypeText:
      if (storage == Storage::kText && f.setText) {
        f.setText(record, stmt.ColumnText(col));
        return true;
      }
      break;
    default:
      break;
  }
  // From here on the value is known to fit, so the setters below need no check of their own.
  if (!ColumnFits(stmt, col, f)) {
    f.clear(record);
    return false;
  }
  switch (storage) {
    case Storage::kReal:
      // A real column may hand back an integer; SQLite converts it on reading.
      if (f.setReal && type == db::kTypeInteger) {
        f.setReal(record, stmt.ColumnDouble(col));
        return true;
      }
      break;
    case Storage::kWide:
      if (f.setDecimal && type == db::kTypeText) {
        f.setDecimal(record, DecodeWide(stmt.ColumnText(col), f.places));
        return true;
      }
      break;
    default:
      break;
  }
  // The remaining pairs of type and storage, such as a text in an integer column, go through a
  // core::Value, which costs a copy.
  f.set(record, DecodeValue(f, ColumnStored(stmt, col)));
  return true;
}

CellDecode CellDecodeOf(const FieldDef& f) {
  CellDecode d;
  // Only the address is kept, so the FieldDef must outlive the plan.
  d.field = &f;
  d.storage = StorageOf(f);
  d.slot = f.slot;
  d.offset = f.offset;
  d.places = f.places;
  // The lower limit of 0 matters because the result is unsigned: a negative size would otherwise
  // turn into a limit of billions of bytes.
  if (f.type == FieldType::kString) d.textBytes = static_cast<std::uint32_t>(std::max(f.size, 0));
  if (f.type == FieldType::kCString) d.textBytes = static_cast<std::uint32_t>(std::max(f.size - 1, 0));
  // A decimal's slot is written at its places only where they are those of the field's type.
  if (f.slot == FieldDef::Slot::kDecimal && d.storage != Storage::kInteger) d.slot = FieldDef::Slot::kNone;
  // With the bounds kept in the plan, an integer costs two comparisons per row instead of a new
  // look at the field's type.
  StoredIntegerBounds(f, d.low, d.high);
  return d;
}

namespace {

// Whether a value fits its field, and the field set from it, for DecodeSlow and the values of page
// rows: a value as its type, its number (a Cell's bits) and, for a text, its bytes.
inline bool Fits(const CellDecode& d, int type, std::uint64_t bits, std::string_view text) {
  if (d.storage == Storage::kText) return true;
  switch (type) {
    case db::kTypeNull:
      return true;
    case db::kTypeInteger: {
      const auto i = static_cast<std::int64_t>(bits);
      return i >= d.low && i <= d.high;
    }
    case db::kTypeFloat:
      return StoredFits(*d.field, type, 0, std::bit_cast<double>(bits), {});
    case db::kTypeText:
      return StoredFits(*d.field, type, 0, 0, text);
    default:
      return StoredFits(*d.field, type, 0, 0, {});
  }
}

// Expects a value that Fits has accepted, as it checks no range itself. It prefers the typed
// setters and builds a core::Value only for pairs without one. Null and other types clear the
// field.
inline void Set(const CellDecode& d, int type, std::uint64_t bits, std::string_view text, void* record) {
  const FieldDef& f = *d.field;
  switch (type) {
    case db::kTypeInteger: {
      const auto i = static_cast<std::int64_t>(bits);
      if (d.storage == Storage::kInteger && f.setScaled) {
        f.setScaled(record, i);
        return;
      }
      if (d.storage == Storage::kReal && f.setReal) {
        f.setReal(record, static_cast<double>(i));
        return;
      }
      f.set(record, DecodeValue(f, core::Value(i)));
      return;
    }
    case db::kTypeFloat: {
      const double r = std::bit_cast<double>(bits);
      if (f.setReal) {
        f.setReal(record, r);
        return;
      }
      f.set(record, DecodeValue(f, core::Value(r)));
      return;
    }
    case db::kTypeText: {
      if (d.storage == Storage::kText && f.setText) {
        f.setText(record, text);
        return;
      }
      if (d.storage == Storage::kWide && f.setDecimal) {
        f.setDecimal(record, DecodeWide(text, f.places));
        return;
      }
      f.set(record, DecodeValue(f, core::Value(std::string(text))));
      return;
    }
    default:
      f.clear(record);
      return;
  }
}

// The bytes are looked up in the shared `text` only for a text cell, since in the numeric types
// the bits are the number itself.
inline std::string_view TextOf(const Cell& cell, const std::string& text) {
  return cell.type == db::kTypeText ? cell.Text(text) : std::string_view();
}

}  // namespace

void StoreOtherText(std::string& s, std::string_view text) {
  // The string's present buffer is reused, so no allocation is needed. Writing "XYZ" over "ABCDEF"
  // first gives "XYZDEF", and the erase then leaves "XYZ".
  if (text.size() <= s.size()) {
    // No longer than what it holds (a code of the same width, as like rows mostly give): copied over
    // it inline and cut to its length.
    core::CopyBytes(s.data(), text.data(), text.size());
    s.erase(text.size());
    return;
  }
  s.assign(text.data(), text.size());
}

bool DecodeSlow(const CellDecode& d, int type, std::uint64_t bits, std::string_view text, void* record) {
  // The check comes before any setter runs, so 70000 read for a kUShort clears the field and is
  // not wrapped to 4464.
  if (!Fits(d, type, bits, text)) {
    d.field->clear(record);
    return false;
  }
  Set(d, type, bits, text, record);
  return true;
}

namespace {

// The counterpart of Set that fills a core::Value instead of a record, with the same check first.
// Integers and reals whose column has another storage leave the switch for the general decode at
// the end.
bool ValueOf(const CellDecode& d, int type, std::uint64_t bits, std::string_view t, core::Value& v) {
  if (!Fits(d, type, bits, t)) return false;
  const FieldDef& f = *d.field;
  const auto i = static_cast<std::int64_t>(bits);
  switch (type) {
    case db::kTypeNull:
      v = core::Value();
      return true;
    case db::kTypeInteger:
      if (d.storage != Storage::kInteger) break;
      if (f.type == FieldType::kDecimal) {
        v = core::Decimal::FromParts(i, f.places);
      } else {
        v = i;
      }
      return true;
    case db::kTypeFloat:
      if (d.storage != Storage::kReal) break;
      v = std::bit_cast<double>(bits);
      return true;
    case db::kTypeText: {
      if (d.storage == Storage::kText) {
        // Reuses the string `v` may already hold, which spares an allocation per row when one
        // value is filled again and again.
        core::AssignText(v, t);
        return true;
      }
      if (d.storage == Storage::kWide) {
        v = DecodeWide(t, f.places);
        return true;
      }
      v = DecodeValue(f, core::Value(std::string(t)));
      return true;
    }
    default:
      v = DecodeValue(f, core::Value());
      return true;
  }
  // Reached by a number whose type is not that of the storage, such as an integer in a real
  // column.
  v = DecodeValue(f, type == db::kTypeInteger ? core::Value(i) : core::Value(std::bit_cast<double>(bits)));
  return true;
}

// Knows nothing of the field, so the value stays in its stored form: a DECIMAL of 1.50 with 2
// places comes out as the integer 150.
void StoredOf(int type, std::uint64_t bits, std::string_view t, core::Value& v) {
  switch (type) {
    case db::kTypeInteger:
      v = static_cast<std::int64_t>(bits);
      return;
    case db::kTypeFloat:
      v = std::bit_cast<double>(bits);
      return;
    case db::kTypeText:
      core::AssignText(v, t);
      return;
    default:
      v = core::Value();
      return;
  }
}

}  // namespace

bool CellValue(const CellDecode& d, const Cell& cell, const std::string& text, core::Value& v) {
  return ValueOf(d, cell.type, cell.bits, TextOf(cell, text), v);
}

bool ColumnValueOf(const CellDecode& d, const db::ColumnValue& c, core::Value& v) {
  return ValueOf(d, c.type, c.bits, c.type == db::kTypeText ? c.text : std::string_view(), v);
}

void CellStored(const Cell& cell, const std::string& text, core::Value& v) {
  StoredOf(cell.type, cell.bits, TextOf(cell, text), v);
}

void ColumnStoredInto(const db::ColumnValue& c, core::Value& v) {
  StoredOf(c.type, c.bits, c.type == db::kTypeText ? c.text : std::string_view(), v);
}

const FieldDef* SetFromCells(const CellDecode* plan, const Cell* cells, std::size_t count,
                             const std::string& text, void* record) {
  const FieldDef* bad = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const CellDecode& d = plan[i];
    // DecodeInto stands first in the condition so that it runs for each field. With the operands
    // swapped, the fields after the first bad one would be skipped and keep the values of the row
    // before.
    if (!DecodeInto(d, cells[i], text, record) && bad == nullptr) bad = d.field;
  }
  return bad;
}

const FieldDef* SetFromColumns(const CellDecode* plan, const db::ColumnValue* values, std::size_t count,
                               void* record) {
  const FieldDef* bad = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const CellDecode& d = plan[i];
    const db::ColumnValue& v = values[i];
    // As in SetFromCells, the decode must come before the test of `bad`, so that a bad value does
    // not stop the rest of the row.
    if (!DecodeInto(d, v.type, v.bits, v.type == db::kTypeText ? v.text : std::string_view(), record) &&
        bad == nullptr) {
      bad = d.field;
    }
  }
  return bad;
}

void FieldCell(const FieldDef& f, const void* record, Cell& cell, std::string& text) {
  // One sink serves both the direct and the encoded path, so the cell does not depend on which was
  // taken. The monostate branch is there for VisitStored, which can deliver a null.
  const auto set = Overloaded{[&](std::string_view v) {
                                cell.type = db::kTypeText;
                                cell.SetText(v, text);
                              },
                              [&](std::int64_t v) {
                                cell.type = db::kTypeInteger;
                                cell.SetInt(v);
                              },
                              [&](double v) {
                                cell.type = db::kTypeFloat;
                                cell.SetReal(v);
                              },
                              [&](std::monostate) {
                                cell.type = db::kTypeNull;
                                cell.bits = 0;
                              }};
  if (!DirectStored(f, record, set)) VisitStored(EncodeValue(f, f.get(record)), set);
}

bool SameCell(const Cell& a, const std::string& textA, const Cell& b, const std::string& textB) {
  if (a.type != b.type) return false;
  // Each text is looked up in its own buffer and compared by content, since equal texts may lie at
  // different places in the two.
  if (a.type == db::kTypeText) return a.Text(textA) == b.Text(textB);
  // Comparing bits makes 0.0 and -0.0 different and a NaN equal to itself, unlike a comparison of
  // doubles. Two nulls are equal whatever their bits.
  return a.type == db::kTypeNull || a.bits == b.bits;
}

namespace {

// Upper case of the byte at i as core::Upper maps it: ASCII letters and the Latin-1 letters
// U+00E0..U+00FE (but U+00F7), whose UTF-8 form is 0xC3 followed by 0xA0..0xBE.
inline unsigned UpperByte(const unsigned char* s, int i) {
  const unsigned c = s[i];
  if (c >= 'a' && c <= 'z') return c - 0x20;
  // The letter é is C3 A9 and becomes C3 89, É. The test for the lead byte keeps other characters
  // whole: © is C2 A9 and must not change. The test of i comes first so that s[-1] is not read.
  if (c >= 0xA0 && c <= 0xBE && c != 0xB7 && i > 0 && s[i - 1] == 0xC3) return c - 0x20;
  return c;
}

int CollateNoCase(void*, int la, const void* a, int lb, const void* b) {
  return CompareNoCase(la, a, lb, b);
}

void UpperFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // The text is asked for before its length, because sqlite3_value_text may convert the value and
  // the byte count has to be that of the converted text.
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int n = sqlite3_value_bytes(argv[0]);
  const std::string upper = core::Upper(std::string_view(p ? p : "", static_cast<std::size_t>(n)));
  // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs because `upper` is destroyed
  // on return.
  sqlite3_result_text(ctx, upper.data(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
}

}  // namespace

// Answers -1, 0 or 1 for texts given with their lengths in bytes. Indexes that use PLRNOCASE are
// built in this order, so a change to it makes existing ones wrong until they are rebuilt.
int CompareNoCase(int la, const void* a, int lb, const void* b) {
  const auto* sa = static_cast<const unsigned char*>(a);
  const auto* sb = static_cast<const unsigned char*>(b);
  const int common = la < lb ? la : lb;
  for (int i = 0; i < common; ++i) {
    // Bytes are compared as unsigned numbers, so the bytes of non-ASCII characters sort after
    // ASCII ones.
    const unsigned ca = UpperByte(sa, i);
    const unsigned cb = UpperByte(sb, i);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // The longer text is compared with blanks (trailing blanks carry no meaning).
  const bool aLonger = la > lb;
  const unsigned char* rest = aLonger ? sa : sb;
  const int end = aLonger ? la : lb;
  for (int i = common; i < end; ++i) {
    const unsigned c = rest[i];
    // Case does not matter here: upper-casing moves no byte across the blank, so the raw byte
    // gives the same answer.
    if (c != ' ') {
      // "AB" and "ab" followed by blanks are equal, while "AB" followed by a tab sorts before
      // "AB", since a tab is less than a blank. The sign is worked out for the longer text and
      // turned round when that is b.
      const int sign = c < ' ' ? -1 : 1;
      return aLonger ? sign : -sign;
    }
  }
  return 0;
}

int RegisterFunctions(sqlite3* db) {
  // SQL that names the collation fails on a connection where it is not registered. An error is
  // returned at once, and the function is then not registered either.
  int rc = sqlite3_create_collation_v2(db, "PLRNOCASE", SQLITE_UTF8, nullptr, CollateNoCase, nullptr);
  if (rc != SQLITE_OK) return rc;
  // SQLITE_DETERMINISTIC states that equal input gives equal output, which SQLite demands of a
  // function used in an index expression.
  return sqlite3_create_function_v2(db, "plr_upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    nullptr, UpperFunction, nullptr, nullptr, nullptr);
}

}  // namespace plr::data::sqlite
