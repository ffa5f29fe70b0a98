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
  const auto colon = name.find(':');
  if (colon == std::string_view::npos) return true;
  if (!EqualNoCase(name.substr(0, colon), prefix)) return false;
  name.remove_prefix(colon + 1);
  return true;
}

// The numeric prefix of a text ("12.5abc" -> "12.5"), as the runtime reads a number from text.
std::string_view NumericPrefix(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  const std::size_t start = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool digits = false;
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
  if (!digits) return {};
  return s.substr(start, i - start);
}

}  // namespace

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
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (EqualNoCase(fields[i].name, fieldName)) return static_cast<int>(i);
  }
  return -1;
}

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
core::Value ToValue(std::int64_t i) {
  return core::Value(i);
}
core::Value ToValue(double d) {
  return core::Value(d);
}

std::string ValueAsString(const core::Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (std::holds_alternative<std::monostate>(v)) return {};
  return core::ValueToString(v);
}

core::Decimal ValueAsDecimal(const core::Value& v) {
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
      const double d = std::trunc(std::get<double>(v));
      if (!(d == d)) return 0;  // NaN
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
      if (text[0] == '+') text.erase(0, 1);
      std::from_chars(text.data(), text.data() + text.size(), d);
      return d;
    }
    default:
      return 0.0;
  }
}

bool ScaledMantissa(const core::Decimal& d, int places, std::int64_t& out) {
  core::Decimal r;
  try {
    r = d.scale() == places ? d : d.Round(places);
  } catch (const std::exception&) {
    return false;
  }
  const core::Decimal::Mantissa m = r.mantissa();
  if (m > static_cast<core::Decimal::Mantissa>(std::numeric_limits<std::int64_t>::max()) ||
      m < static_cast<core::Decimal::Mantissa>(std::numeric_limits<std::int64_t>::min())) {
    return false;
  }
  out = static_cast<std::int64_t>(m);
  return true;
}

}  // namespace detail

}  // namespace plr::data
