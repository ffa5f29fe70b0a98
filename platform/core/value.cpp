#include "platform/core/value.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "platform/core/text.h"

namespace plr::core {

namespace {

// Order of the kinds of value: no value first, then numbers, then texts.
int Rank(const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return 0;
  if (std::holds_alternative<std::string>(v)) return 2;
  return 1;
}

int Sign(int c) {
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

template <typename T>
int Three(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// A double as an exact decimal when it is in the decimal range; nullopt otherwise.
std::optional<Decimal> AsDecimal(double d) {
  if (!std::isfinite(d) || std::fabs(d) >= 1e30) return std::nullopt;
  try {
    return Decimal::FromDouble(d, Decimal::kMaxScale);
  } catch (const DecimalOverflow&) {
    return std::nullopt;
  }
}

int CompareNumbers(const Value& a, const Value& b) {
  if (const auto* x = std::get_if<std::int64_t>(&a)) {
    if (const auto* y = std::get_if<std::int64_t>(&b)) return Three(*x, *y);
  }
  const bool aDouble = std::holds_alternative<double>(a);
  const bool bDouble = std::holds_alternative<double>(b);
  if (aDouble && bDouble) {
    const double x = std::get<double>(a);
    const double y = std::get<double>(b);
    // NaN sorts before every other number and equal to itself, so that orders stay consistent.
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) == std::isnan(y) ? 0 : (std::isnan(x) ? -1 : 1);
    return Three(x, y);
  }
  // Mixed kinds: compare exactly as decimals where possible.
  const auto toDecimal = [](const Value& v) -> std::optional<Decimal> {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return Decimal(static_cast<long long>(*i));
    if (const auto* d = std::get_if<Decimal>(&v)) return *d;
    return AsDecimal(std::get<double>(v));
  };
  const auto x = toDecimal(a);
  const auto y = toDecimal(b);
  if (x && y) {
    const auto c = *x <=> *y;
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // A double outside the decimal range (or NaN) against anything else.
  const auto toDouble = [](const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<Decimal>(&v)) return d->ToDouble();
    return std::get<double>(v);
  };
  const double dx = toDouble(a);
  const double dy = toDouble(b);
  if (std::isnan(dx) || std::isnan(dy))
    return std::isnan(dx) == std::isnan(dy) ? 0 : (std::isnan(dx) ? -1 : 1);
  return Three(dx, dy);
}

}  // namespace

std::string ValueToString(const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return {};
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, *d);
    return std::string(buf, res.ptr);
  }
  if (const auto* dec = std::get_if<Decimal>(&v)) return dec->ToString();
  return std::get<std::string>(v);
}

int CompareValues(const Value& a, const Value& b) {
  const int ra = Rank(a);
  const int rb = Rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 0) return 0;
  if (ra == 2) return Sign(CompareText(std::get<std::string>(a), std::get<std::string>(b)));
  return CompareNumbers(a, b);
}

}  // namespace plr::core
