// Record layouts: fields, keys and the auto-numbered field of a data file.
//
// A record is a plain C++ struct whose members use the field types below; a FileSchema describes it
// generically (name, type, size, places, accessors) so storage, views, lists and exports can read
// and write any field by name. Declare a file like this:
//
//   struct INMASTERRecord {
//     std::uint32_t RecordID = 0;
//     core::Text<25> ItemID;
//     core::Dec<15, 4> OnHand;
//     core::Date ModifyDate;
//   };
//   const FileSchema& INMASTERSchema() {
//     static const FileSchema schema = SchemaBuilder<INMASTERRecord>("INMASTER", "INM")
//         .Field("RecordID", &INMASTERRecord::RecordID)
//         .Field("ItemID", &INMASTERRecord::ItemID)
//         ...
//         .Key("KeyItemID", {"ItemID"}, KeyUnique)
//         .Key("KeyRecordID", {"RecordID"}, KeyUnique)
//         .AutoNumber("RecordID")
//         .Build();
//     return schema;
//   }
//
// Field C++ types: core::Text<N> STRING(N); core::CText<N> CSTRING(N); core::Dec<D,P> DECIMAL(D,P);
// std::uint8_t BYTE; std::int16_t SHORT; std::uint16_t USHORT; std::int32_t LONG; std::uint32_t
// ULONG; double REAL; float SREAL; core::Date DATE; core::Time TIME.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "platform/core/text.h"
#include "platform/core/value.h"

namespace plr::data {

enum class FieldType {
  kString,
  kCString,
  kDecimal,
  kByte,
  kShort,
  kUShort,
  kLong,
  kULong,
  kReal,
  kSReal,
  kDate,
  kTime
};

struct FieldDef {
  std::string name;  // "ItemID" (without prefix)
  FieldType type = FieldType::kString;
  int size = 0;    // characters for texts, digits for decimals
  int places = 0;  // decimals only
  // Generic access to the field in a record of the schema's struct.
  std::function<core::Value(const void* record)> get;
  std::function<void(void* record, const core::Value& value)> set;
  std::function<void(void* record)> clear;
  // Typed access used by storage to move values without boxing them (set by SchemaBuilder):
  // texts read and write their text; integers, dates and times their number; decimals their value
  // scaled to `places` (setScaled / getScaled answer false when it does not fit 64 bits); reals
  // their double.
  std::function<std::string_view(const void* record)> getText;
  std::function<void(void* record, std::string_view text)> setText;
  std::function<bool(const void* record, std::int64_t& out)> getScaled;
  std::function<void(void* record, std::int64_t value)> setScaled;
  std::function<void(void* record, const core::Decimal& value)> setDecimal;  // decimals only
  std::function<double(const void* record)> getReal;
  std::function<void(void* record, double value)> setReal;
  // Whether the field of two records would be stored alike (reals bit for bit; set by SchemaBuilder).
  std::function<bool(const void* a, const void* b)> same;
  // Copies the field of `from` into `to` (records of the schema's struct; set by SchemaBuilder).
  std::function<void(void* to, const void* from)> copy;
  // Value a primed record starts with (FileManager::PrimeRecord); none = cleared.
  std::optional<core::Value> initial;
  // How the field is held in a record and where (its byte offset), so that a reader decoding many
  // rows sets it without the accessors above (set by SchemaBuilder; kNone: through the accessors
  // only). kString / kCString: a core::Text / core::CText, whose std::string is its only member;
  // kDecimal: a core::Dec, whose core::Decimal is its only member; kDate and kTime: their int32.
  enum class Slot : std::uint8_t {
    kNone,
    kString,
    kCString,
    kDecimal,
    kU8,
    kI16,
    kU16,
    kI32,
    kU32,
    kReal,
    kSReal
  };
  Slot slot = Slot::kNone;
  std::uint32_t offset = 0;

  bool IsText() const { return type == FieldType::kString || type == FieldType::kCString; }
  bool IsInteger() const;
};

enum KeyFlags : unsigned {
  KeyDuplicates = 0,     // duplicates allowed
  KeyUnique = 1u << 0,   // refuses a second row with the same key value
  KeyNoCase = 1u << 1,   // text components compare without regard to case
  KeyPrimary = 1u << 2,  // the file's primary key
  // With KeyUnique: when the key becomes unique over rows already stored (a later layout), rows that
  // repeat a key value are removed, the first stored kept. Only for keys whose repeats mean nothing
  // (a favourite added twice); any other key that finds repeats stops the file from opening.
  KeyMergeRepeats = 1u << 3,
};

struct KeyPart {
  std::string field;  // field name without prefix
  bool descending = false;
  KeyPart(const char* f) : field(f) {}  // NOLINT(google-explicit-constructor)
  KeyPart(std::string f, bool desc = false) : field(std::move(f)), descending(desc) {}
};

struct KeyDef {
  std::string name;  // "KeyItemID"
  std::vector<KeyPart> parts;
  std::vector<int> fieldIndexes;  // parallel to parts
  unsigned flags = KeyDuplicates;
  // List orders only: a field the index holds after the row id (the file's list filter field), so that
  // a filter on it is checked in the index; -1 = none.
  int filterField = -1;
  bool unique() const { return (flags & KeyUnique) != 0; }
  bool noCase() const { return (flags & KeyNoCase) != 0; }
};

class FileSchema {
 public:
  std::string name;    // "INMASTER"
  std::string prefix;  // "INM"
  std::string table;   // storage table name (the file name unless a twin shares a definition)
  std::string label;   // the name messages use ("INMaster"); the file name unless set
  std::vector<FieldDef> fields;
  std::vector<KeyDef> keys;
  // Orders the file's lists offer (header clicks), each served by one index in both directions: the
  // declared parts with the first one ascending, then (implicitly) the row id, so that the index read
  // backwards gives the reversed order with its ties reversed too, as the view orders them. Not keys:
  // they cannot be fetched by name. With a list filter field (SchemaBuilder::ListFilter), each holds
  // the row id and that field after the parts (unless the field is one of them).
  std::vector<KeyDef> orders;
  int autoNumberField = -1;  // index into fields; -1 = none
  std::size_t recordSize = 0;
  // Creates, copies and destroys records of the schema's struct.
  std::function<std::shared_ptr<void>()> makeRecord;
  std::function<void(void* to, const void* from)> copyRecord;

  int FieldIndex(std::string_view fieldName) const;         // -1 when unknown; accepts "INM:ItemID" too
  const FieldDef& Field(std::string_view fieldName) const;  // throws std::out_of_range
  int KeyIndex(std::string_view keyName) const;             // -1 when unknown; accepts "INM:KeyItemID"
  const KeyDef& Key(std::string_view keyName) const;        // throws std::out_of_range
};

namespace detail {
template <class T>
struct FieldTraits;
template <std::size_t N>
struct FieldTraits<core::Text<N>> {
  static constexpr FieldType type = FieldType::kString;
  static constexpr int size = static_cast<int>(N);
  static constexpr int places = 0;
};
template <std::size_t N>
struct FieldTraits<core::CText<N>> {
  static constexpr FieldType type = FieldType::kCString;
  static constexpr int size = static_cast<int>(N);
  static constexpr int places = 0;
};
template <int D, int P>
struct FieldTraits<core::Dec<D, P>> {
  static constexpr FieldType type = FieldType::kDecimal;
  static constexpr int size = D;
  static constexpr int places = P;
};
#define PLR_SIMPLE_FIELD(T, FT)           \
  template <>                             \
  struct FieldTraits<T> {                 \
    static constexpr FieldType type = FT; \
    static constexpr int size = 0;        \
    static constexpr int places = 0;      \
  };
PLR_SIMPLE_FIELD(std::uint8_t, FieldType::kByte)
PLR_SIMPLE_FIELD(std::int16_t, FieldType::kShort)
PLR_SIMPLE_FIELD(std::uint16_t, FieldType::kUShort)
PLR_SIMPLE_FIELD(std::int32_t, FieldType::kLong)
PLR_SIMPLE_FIELD(std::uint32_t, FieldType::kULong)
PLR_SIMPLE_FIELD(double, FieldType::kReal)
PLR_SIMPLE_FIELD(float, FieldType::kSReal)
PLR_SIMPLE_FIELD(core::Date, FieldType::kDate)
PLR_SIMPLE_FIELD(core::Time, FieldType::kTime)
#undef PLR_SIMPLE_FIELD

// Conversions between a member and a Value (defined in schema.cpp for the non-template cases).
core::Value ToValue(const std::string& s);
core::Value ToValue(const core::Decimal& d);
core::Value ToValue(std::int64_t i);
core::Value ToValue(double d);
std::string ValueAsString(const core::Value& v);
core::Decimal ValueAsDecimal(const core::Value& v);
std::int64_t ValueAsInt(const core::Value& v);
double ValueAsDouble(const core::Value& v);
// The mantissa of d at exactly `places` places (rounded half away from zero); false when it does not
// fit 64 bits.
bool ScaledMantissa(const core::Decimal& d, int places, std::int64_t& out);

template <class T>
core::Value Get(const T& m) {
  if constexpr (std::is_same_v<T, core::Date> || std::is_same_v<T, core::Time>) {
    return ToValue(static_cast<std::int64_t>(m.value));
  } else if constexpr (std::is_integral_v<T>) {
    return ToValue(static_cast<std::int64_t>(m));
  } else if constexpr (std::is_floating_point_v<T>) {
    return ToValue(static_cast<double>(m));
  } else if constexpr (FieldTraits<T>::type == FieldType::kDecimal) {
    return ToValue(m.value());
  } else {
    return ToValue(m.str());
  }
}
// Whether two values of a member would be stored alike: texts and numbers equal (a decimal field
// keeps a fixed number of places, a STRING is kept trimmed), reals bit for bit.
template <class T>
bool SameStored(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
  } else if constexpr (std::is_same_v<T, core::Date> || std::is_same_v<T, core::Time>) {
    return a.value == b.value;
  } else if constexpr (std::is_integral_v<T>) {
    return a == b;
  } else if constexpr (FieldTraits<T>::type == FieldType::kDecimal) {
    return a.value() == b.value();
  } else {
    return a.str() == b.str();
  }
}
template <class T>
void Set(T& m, const core::Value& v) {
  if constexpr (std::is_same_v<T, core::Date> || std::is_same_v<T, core::Time>) {
    m = T(static_cast<std::int32_t>(ValueAsInt(v)));
  } else if constexpr (std::is_integral_v<T>) {
    // A number that does not fit the field is refused, never wrapped.
    const std::int64_t i = ValueAsInt(v);
    if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (i > 0 &&
         static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
      throw std::out_of_range("value does not fit the field");
    }
    m = static_cast<T>(i);
  } else if constexpr (std::is_floating_point_v<T>) {
    m = static_cast<T>(ValueAsDouble(v));
  } else if constexpr (FieldTraits<T>::type == FieldType::kDecimal) {
    m = ValueAsDecimal(v);
  } else {
    m = ValueAsString(v);
  }
}
// The slot of a member type (see FieldDef::Slot).
template <class T>
constexpr FieldDef::Slot SlotOf() {
  using Slot = FieldDef::Slot;
  if constexpr (std::is_same_v<T, core::Date> || std::is_same_v<T, core::Time>) {
    static_assert(std::is_standard_layout_v<T> && sizeof(T) == sizeof(std::int32_t));
    return Slot::kI32;
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return Slot::kU8;
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    return Slot::kI16;
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return Slot::kU16;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return Slot::kI32;
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return Slot::kU32;
  } else if constexpr (std::is_same_v<T, double>) {
    return Slot::kReal;
  } else if constexpr (std::is_same_v<T, float>) {
    return Slot::kSReal;
  } else if constexpr (FieldTraits<T>::type == FieldType::kDecimal) {
    // The Dec and its Decimal share their address (a standard-layout class and its first member).
    static_assert(std::is_standard_layout_v<T> && sizeof(T) == sizeof(core::Decimal));
    return Slot::kDecimal;
  } else {
    // The same for a Text / CText and its std::string.
    static_assert(std::is_standard_layout_v<T> && sizeof(T) == sizeof(std::string));
    return FieldTraits<T>::type == FieldType::kString ? Slot::kString : Slot::kCString;
  }
}

// A field of the given kind held at byte `offset` of its record, with its accessors: they reach the
// member by its offset and hold no type of record, so they are compiled once here for every file
// (schema.cpp) and not once for every pair of record and member type. The member is of the type
// FieldTraits gives for (type, size, places): a core::Text<size>, a core::Dec<size, places>, a
// core::Date and so on; `slot` is SlotOf that type.
FieldDef MakeField(std::string name, FieldType type, int size, int places, FieldDef::Slot slot,
                   std::uint32_t offset);
}  // namespace detail

template <class R>
class SchemaBuilder {
 public:
  SchemaBuilder(std::string fileName, std::string prefix) {
    schema_.name = fileName;
    schema_.prefix = std::move(prefix);
    schema_.label = fileName;
    schema_.table = std::move(fileName);
    schema_.recordSize = sizeof(R);
    schema_.makeRecord = [] { return std::shared_ptr<void>(std::make_shared<R>()); };
    schema_.copyRecord = [](void* to, const void* from) {
      *static_cast<R*>(to) = *static_cast<const R*>(from);
    };
  }

  // Storage table, when it differs from the file name.
  SchemaBuilder& Table(std::string table) {
    schema_.table = std::move(table);
    return *this;
  }

  // Name of the file in messages (" Saving INMaster"), when it differs from the file name.
  SchemaBuilder& Label(std::string label) {
    schema_.label = std::move(label);
    return *this;
  }

  // Initial value of a field in a primed record; throws std::logic_error for an unknown field.
  SchemaBuilder& Initial(std::string_view field, core::Value value) {
    int i = schema_.FieldIndex(field);
    if (i < 0)
      throw std::logic_error(schema_.name + ": initial value for unknown field " + std::string(field));
    schema_.fields[static_cast<std::size_t>(i)].initial = std::move(value);
    return *this;
  }

  template <class T>
  SchemaBuilder& Field(std::string name, T R::*member) {
    using Tr = detail::FieldTraits<T>;
    const R probe{};
    const auto offset = static_cast<std::uint32_t>(reinterpret_cast<const char*>(&(probe.*member)) -
                                                   reinterpret_cast<const char*>(&probe));
    schema_.fields.push_back(
        detail::MakeField(std::move(name), Tr::type, Tr::size, Tr::places, detail::SlotOf<T>(), offset));
    return *this;
  }

  SchemaBuilder& Key(std::string name, std::initializer_list<KeyPart> parts, unsigned flags = KeyDuplicates) {
    KeyDef k;
    k.name = std::move(name);
    k.parts.assign(parts.begin(), parts.end());
    k.flags = flags;
    schema_.keys.push_back(std::move(k));
    return *this;
  }

  // An order a list of the file offers: one index serves it in both directions, so the first page
  // in that order (or reversed) is a seek, not a sort of the file. KeyNoCase: text parts compare without case
  // (as a header click on a text column orders). Costs file size and insert time like a key.
  SchemaBuilder& ListOrder(std::initializer_list<KeyPart> parts, unsigned flags = KeyDuplicates) {
    KeyDef k;
    k.parts.assign(parts.begin(), parts.end());
    k.flags = flags & KeyNoCase;
    orders_.push_back(std::move(k));
    return *this;
  }
  // The field the file's lists filter on as they stand (INM:Active = 1 unless inactive items are
  // shown): every list order's index holds it after the row id, so a list in that order passes over
  // the rows its filter hides inside the index instead of reading each from the table. The order
  // itself is unchanged (parts, then the row id), so lists without the filter use the same index.
  SchemaBuilder& ListFilter(std::string field) {
    listFilter_ = std::move(field);
    return *this;
  }
  // One single-field order per field (ListOrder({field}, flags) for each).
  SchemaBuilder& ListOrders(std::initializer_list<const char*> fields, unsigned flags = KeyDuplicates) {
    for (const char* f : fields) ListOrder({KeyPart(f)}, flags);
    return *this;
  }

  SchemaBuilder& AutoNumber(std::string_view field) {
    autoNumber_ = std::string(field);
    return *this;
  }

  // Resolves key components and the auto-number field; throws std::logic_error naming a component
  // that is not a field of the file.
  FileSchema Build() {
    for (auto& k : schema_.keys) {
      k.fieldIndexes.clear();
      for (const auto& p : k.parts) {
        int i = schema_.FieldIndex(p.field);
        if (i < 0)
          throw std::logic_error(schema_.name + ": key " + k.name + " names unknown field " + p.field);
        k.fieldIndexes.push_back(i);
      }
    }
    schema_.orders.clear();
    const int filterField = listFilter_.empty() ? -1 : schema_.FieldIndex(listFilter_);
    if (!listFilter_.empty() && filterField < 0)
      throw std::logic_error(schema_.name + ": list filter names unknown field " + listFilter_);
    for (const auto& declared : orders_) {
      // Stored with the first part ascending: read forwards it serves the order that starts
      // ascending, read backwards the reversed one (see View::Order on the row ids of ties).
      KeyDef k = declared;
      k.name = "order";
      const bool reversed = !k.parts.empty() && k.parts.front().descending;
      for (auto& p : k.parts) {
        if (reversed) p.descending = !p.descending;
        const int i = schema_.FieldIndex(p.field);
        if (i < 0) throw std::logic_error(schema_.name + ": list order names unknown field " + p.field);
        k.fieldIndexes.push_back(i);
        k.name += (p.descending ? "-" : "+") + p.field;
      }
      bool text = false;
      for (int i : k.fieldIndexes) text = text || schema_.fields[static_cast<std::size_t>(i)].IsText();
      if (!text) k.flags &= ~static_cast<unsigned>(KeyNoCase);
      if (k.noCase()) k.name += "~nocase";
      // An order that holds the field among its parts checks it in the index already.
      if (std::find(k.fieldIndexes.begin(), k.fieldIndexes.end(), filterField) == k.fieldIndexes.end())
        k.filterField = filterField;
      schema_.orders.push_back(std::move(k));
    }
    if (!autoNumber_.empty()) {
      schema_.autoNumberField = schema_.FieldIndex(autoNumber_);
      if (schema_.autoNumberField < 0)
        throw std::logic_error(schema_.name + ": unknown auto-number field " + autoNumber_);
    }
    return schema_;
  }

 private:
  FileSchema schema_;
  std::vector<KeyDef> orders_;
  std::string listFilter_;
  std::string autoNumber_;
};

}  // namespace plr::data
