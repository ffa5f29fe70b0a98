/*
 * Looks up a schema's fields and keys by name, and builds the accessors through which a field is
 * read and written without knowing the record's struct. MakeField picks a binder by field type,
 * and the binder fills the FieldDef with closures that reach the member at its byte offset. A
 * generic write turns the Value into the member's kind through a ValueAs function, fits it to the
 * field and stores it; a generic read goes back through ToValue. The typed accessors skip the
 * Value but work on the same member. All of them rely on the record really being the struct the
 * offset was taken from.
 */
#include "platform/data/schema.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/core/text.h"

namespace plr::data {

namespace {

using core::EqualNoCase;

// Splits "PRE:Name" into its prefix and name; a name without colon has an empty prefix. Answers
// false when the prefix is given and is not `prefix`.
bool StripPrefix(std::string_view& name, std::string_view prefix) {
  // For "INM:ItemID" the colon is at 3, so four characters go and "ItemID" remains. On a mismatch
  // the name is left as it was.
  const auto colon = name.find(':');
  if (colon == std::string_view::npos) return true;
  if (!EqualNoCase(name.substr(0, colon), prefix)) return false;
  name.remove_prefix(colon + 1);
  return true;
}

// The numeric prefix of a text ("12.5abc" -> "12.5"), as the runtime reads a number from text.
std::string_view NumericPrefix(std::string_view s) {
  // Leading blanks are skipped and left out of the result, then an optional sign, digits and one
  // point are taken. An exponent is not read: "1e3" gives "1".
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  const std::size_t start = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool digits = false;
  // The cast matters because isdigit is undefined for negative char values, which bytes of
  // non-ASCII text can be.
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    ++i;
    digits = true;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      ++i;
      digits = true;
    }
  }
  // Digits on either side of the point are enough, so ".5" and "5." pass, while "-", "." and "abc"
  // give an empty view.
  if (!digits) return {};
  return s.substr(start, i - start);
}

}  // namespace

// Dates and times do not count as integers here, although their number also travels through
// getScaled and setScaled.
bool FieldDef::IsInteger() const {
  switch (type) {
    case FieldType::kByte:
    case FieldType::kShort:
    case FieldType::kUShort:
    case FieldType::kLong:
    case FieldType::kULong:
      return true;
    default:
      return false;
  }
}

int FileSchema::FieldIndex(std::string_view fieldName) const {
  if (!StripPrefix(fieldName, prefix)) return -1;
  // Names compare without regard to case and the first match wins, so of two fields whose names
  // differ only in case the later one cannot be reached by name.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (EqualNoCase(fields[i].name, fieldName)) return static_cast<int>(i);
  }
  return -1;
}

// The reference points into `fields`, so it lasts only while the schema lives and that vector is
// not changed. FieldIndex strips its own copy of the view, so the error message shows the name as
// the caller gave it, prefix included.
const FieldDef& FileSchema::Field(std::string_view fieldName) const {
  const int i = FieldIndex(fieldName);
  if (i < 0) throw std::out_of_range(name + " has no field " + std::string(fieldName));
  return fields[static_cast<std::size_t>(i)];
}

int FileSchema::KeyIndex(std::string_view keyName) const {
  if (!StripPrefix(keyName, prefix)) return -1;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (EqualNoCase(keys[i].name, keyName)) return static_cast<int>(i);
  }
  return -1;
}

const KeyDef& FileSchema::Key(std::string_view keyName) const {
  const int i = KeyIndex(keyName);
  if (i < 0) throw std::out_of_range(name + " has no key " + std::string(keyName));
  return keys[static_cast<std::size_t>(i)];
}

namespace detail {

core::Value ToValue(const std::string& s) {
  return core::Value(s);
}
core::Value ToValue(const core::Decimal& d) {
  return core::Value(d);
}
// Callers widen to std::int64_t or double first: a plain std::int32_t would convert equally well
// to both overloads and the call would be ambiguous.
core::Value ToValue(std::int64_t i) {
  return core::Value(i);
}
core::Value ToValue(double d) {
  return core::Value(d);
}

std::string ValueAsString(const core::Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  // An empty Value becomes empty text.
  if (std::holds_alternative<std::monostate>(v)) return {};
  return core::ValueToString(v);
}

core::Decimal ValueAsDecimal(const core::Value& v) {
  // The case numbers are the positions of the alternatives in core::Value: 1 integer, 2 double, 3
  // Decimal, 4 string. Reordering that variant would break this switch and the two below, as
  // std::get throws on the wrong alternative.
  switch (v.index()) {
    case 1:
      return core::Decimal(static_cast<long long>(std::get<std::int64_t>(v)));
    case 2: {
      const double d = std::get<double>(v);
      if (!std::isfinite(d)) return core::Decimal();
      return core::Decimal::FromDouble(d);
    }
    case 3:
      return std::get<core::Decimal>(v);
    case 4: {
      const auto& s = std::get<std::string>(v);
      // The whole text is tried first and only then its numeric prefix, so "12.5abc" still gives
      // 12.5. When neither parses, the result is a default Decimal.
      if (auto parsed = core::Decimal::Parse(s)) return *parsed;
      if (auto parsed = core::Decimal::Parse(NumericPrefix(s))) return *parsed;
      return core::Decimal();
    }
    default:
      return core::Decimal();
  }
}

std::int64_t ValueAsInt(const core::Value& v) {
  switch (v.index()) {
    case 1:
      return std::get<std::int64_t>(v);
    case 2: {
      // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
      const double d = std::trunc(std::get<double>(v));
      // NaN has to leave here, since it fails both comparisons below and would reach the cast,
      // which is undefined for it.
      if (!(d == d)) return 0;  // NaN
      // The limits lie just inside the 64-bit range (about 9.223e18), so the cast below never sees
      // a double it cannot represent; anything at or past them saturates.
      if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
      if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(d);
    }
    case 3:
      return static_cast<std::int64_t>(std::get<core::Decimal>(v).ToInt64());
    case 4:
      return static_cast<std::int64_t>(ValueAsDecimal(v).ToInt64());
    default:
      return 0;
  }
}

double ValueAsDouble(const core::Value& v) {
  switch (v.index()) {
    case 1:
      return static_cast<double>(std::get<std::int64_t>(v));
    case 2:
      return std::get<double>(v);
    case 3:
      return std::get<core::Decimal>(v).ToDouble();
    case 4: {
      const std::string_view s = NumericPrefix(std::get<std::string>(v));
      if (s.empty()) return 0.0;
      double d = 0;
      std::string text(s);
      // std::from_chars accepts a minus but no leading plus, so "+5" would otherwise be read as 0.
      if (text[0] == '+') text.erase(0, 1);
      std::from_chars(text.data(), text.data() + text.size(), d);
      return d;
    }
    default:
      return 0.0;
  }
}

// Brings d to `places` and hands out its unscaled integer: 12.5 at 2 places gives 1250. `out` is
// written only on success, and a Round that throws counts as not fitting.
bool ScaledMantissa(const core::Decimal& d, int places, std::int64_t& out) {
  core::Decimal r;
  try {
    r = d.scale() == places ? d : d.Round(places);
  } catch (const std::exception&) {
    return false;
  }
  const core::Decimal::Mantissa m = r.mantissa();
  // The range is tested in the Mantissa type, before narrowing; after the cast an overflow could
  // no longer be seen.
  if (m > static_cast<core::Decimal::Mantissa>(std::numeric_limits<std::int64_t>::max()) ||
      m < static_cast<core::Decimal::Mantissa>(std::numeric_limits<std::int64_t>::min())) {
    return false;
  }
  out = static_cast<std::int64_t>(m);
  return true;
}

namespace {

// The member at byte `offset` of a record, as the type it is held as (see FieldDef::Slot: a text's
// std::string and a decimal's Decimal share the member's address).
template <class M>
M& At(void* record, std::uint32_t offset) {
  // Nothing checks M or the offset, so both must match the member actually held there.
  return *reinterpret_cast<M*>(static_cast<char*>(record) + offset);
}
template <class M>
const M& At(const void* record, std::uint32_t offset) {
  return *reinterpret_cast<const M*>(static_cast<const char*>(record) + offset);
}

// Accessors of a member of type T: a number, a date or a time.
template <class T>
void BindNumber(FieldDef& f) {
  // The closures capture the offset by value and never `f` itself, because the FieldDef is
  // returned and moved into the schema after binding.
  const std::uint32_t at = f.offset;
  f.get = [at](const void* r) { return Get(At<T>(r, at)); };
  // For integers Set throws std::out_of_range when the number does not fit, leaving the member
  // unchanged: 300 is refused by a std::uint8_t field.
  f.set = [at](void* r, const core::Value& v) { Set(At<T>(r, at), v); };
  f.clear = [at](void* r) { At<T>(r, at) = T{}; };
  // Reals compare by their bytes, so 0.0 and -0.0 count as different.
  f.same = [at](const void* a, const void* b) { return SameStored(At<T>(a, at), At<T>(b, at)); };
  f.copy = [at](void* to, const void* from) { At<T>(to, at) = At<T>(from, at); };
  // Only the typed accessors that suit T are set. The others stay empty, and calling an empty
  // std::function throws std::bad_function_call, so callers choose by field type.
  if constexpr (std::is_same_v<T, core::Date> || std::is_same_v<T, core::Time>) {
    f.getScaled = [at](const void* r, std::int64_t& out) {
      out = At<T>(r, at).value;
      return true;
    };
    f.setScaled = [at](void* r, std::int64_t v) { At<T>(r, at) = T(static_cast<std::int32_t>(v)); };
  } else if constexpr (std::is_integral_v<T>) {
    f.getScaled = [at](const void* r, std::int64_t& out) {
      out = static_cast<std::int64_t>(At<T>(r, at));
      return true;
    };
    // Unlike set, this narrows without a range check, so the number must already fit T.
    f.setScaled = [at](void* r, std::int64_t v) { At<T>(r, at) = static_cast<T>(v); };
  } else {
    f.getReal = [at](const void* r) { return static_cast<double>(At<T>(r, at)); };
    f.setReal = [at](void* r, double v) { At<T>(r, at) = static_cast<T>(v); };
  }
}

// Accessors of a core::Text<size> (clipped: trailing blanks dropped, at most `size` code points)
// or a core::CText<size> (kept as given, at most size - 1 code points), through its std::string.
void BindText(FieldDef& f) {
  const std::uint32_t at = f.offset;
  const bool clipped = f.type == FieldType::kString;
  // A CText<25> keeps 24 code points, a Text<25> all 25.
  const std::size_t width =
      clipped ? static_cast<std::size_t>(f.size) : (f.size > 0 ? static_cast<std::size_t>(f.size) - 1 : 0);
  const auto assign = [clipped, width](std::string& s, std::string_view text) {
    // The cut comes before the trim because it can expose blanks: "ab  cd" at width 4 becomes "ab
    // ", then "ab". Trimming first would store those blanks.
    const std::string_view kept = core::Utf8Prefix(text, width);
    s.assign(clipped ? core::ClipView(kept) : kept);
  };
  f.get = [at](const void* r) { return ToValue(At<std::string>(r, at)); };
  f.set = [at, assign](void* r, const core::Value& v) { assign(At<std::string>(r, at), ValueAsString(v)); };
  f.clear = [at](void* r) { At<std::string>(r, at) = std::string(); };
  f.same = [at](const void* a, const void* b) { return At<std::string>(a, at) == At<std::string>(b, at); };
  f.copy = [at](void* to, const void* from) { At<std::string>(to, at) = At<std::string>(from, at); };
  // The view refers to the record's own string and is valid only until that field changes or the
  // record goes away.
  f.getText = [at](const void* r) -> std::string_view { return At<std::string>(r, at); };
  f.setText = [at, assign](void* r, std::string_view t) { assign(At<std::string>(r, at), t); };
}

// Accessors of a core::Dec<size, places>, through its Decimal: what is stored is fitted to the
// field's digits and places (core::FitDecimal, as the Dec's assignment does).
void BindDecimal(FieldDef& f) {
  const std::uint32_t at = f.offset;
  const int digits = f.size;
  const int places = f.places;
  using core::Decimal;
  f.get = [at](const void* r) { return ToValue(At<Decimal>(r, at)); };
  f.set = [at, digits, places](void* r, const core::Value& v) {
    At<Decimal>(r, at) = core::FitDecimal(ValueAsDecimal(v), digits, places);
  };
  // The zero carries the field's places, so getScaled finds the scale it expects and need not
  // round.
  f.clear = [at, places](void* r) { At<Decimal>(r, at) = Decimal::FromParts(0, places); };
  f.same = [at](const void* a, const void* b) { return At<Decimal>(a, at) == At<Decimal>(b, at); };
  f.copy = [at](void* to, const void* from) { At<Decimal>(to, at) = At<Decimal>(from, at); };
  f.getScaled = [at, places](const void* r, std::int64_t& out) {
    return ScaledMantissa(At<Decimal>(r, at), places, out);
  };
  // Reverses getScaled: 125000 in a field of 4 places becomes 12.5.
  f.setScaled = [at, digits, places](void* r, std::int64_t v) {
    At<Decimal>(r, at) =
        core::FitDecimal(Decimal::FromParts(static_cast<Decimal::Mantissa>(v), places), digits, places);
  };
  f.setDecimal = [at, digits, places](void* r, const Decimal& v) {
    At<Decimal>(r, at) = core::FitDecimal(v, digits, places);
  };
}

}  // namespace

FieldDef MakeField(std::string name, FieldType type, int size, int places, FieldDef::Slot slot,
                   std::uint32_t offset) {
  FieldDef f;
  f.name = std::move(name);
  f.type = type;
  f.size = size;
  f.places = places;
  f.slot = slot;
  f.offset = offset;
  // Type, size, places and offset must be set before this point, since the binders copy them into
  // their closures. A new FieldType needs a case here, otherwise its fields come back with no
  // accessors. The slot is only recorded and plays no part in the choice.
  switch (type) {
    case FieldType::kString:
    case FieldType::kCString:
      BindText(f);
      break;
    case FieldType::kDecimal:
      BindDecimal(f);
      break;
    case FieldType::kByte:
      BindNumber<std::uint8_t>(f);
      break;
    case FieldType::kShort:
      BindNumber<std::int16_t>(f);
      break;
    case FieldType::kUShort:
      BindNumber<std::uint16_t>(f);
      break;
    case FieldType::kLong:
      BindNumber<std::int32_t>(f);
      break;
    case FieldType::kULong:
      BindNumber<std::uint32_t>(f);
      break;
    case FieldType::kReal:
      BindNumber<double>(f);
      break;
    case FieldType::kSReal:
      BindNumber<float>(f);
      break;
    case FieldType::kDate:
      BindNumber<core::Date>(f);
      break;
    case FieldType::kTime:
      BindNumber<core::Time>(f);
      break;
  }
  return f;
}

}  // namespace detail

}  // namespace plr::data
