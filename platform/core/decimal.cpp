#include "platform/core/decimal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>

namespace plr::core {

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr std::array<u128, 39> MakePow10() {
  std::array<u128, 39> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}
constexpr std::array<u128, 39> kPow10 = MakePow10();
// Every mantissa stays below 10^38 so that it always holds 38 digits.
constexpr u128 kLimit = kPow10[38];

u128 Magnitude(i128 v) {
  return v < 0 ? u128(0) - static_cast<u128>(v) : static_cast<u128>(v);
}

i128 Signed(u128 magnitude, bool negative) {
  const auto v = static_cast<i128>(magnitude);
  return negative ? -v : v;
}

[[noreturn]] void ThrowOverflow() {
  throw DecimalOverflow("decimal value exceeds 38 digits");
}

// 10^k for a place count k in 0..38. Every caller keeps k in that range (wider shifts go in steps);
// a count outside it is a fault in this file, reported rather than read past the table.
u128 Pow10(int k) {
  if (k < 0 || k >= static_cast<int>(kPow10.size())) {
    throw std::logic_error("decimal power of ten out of range");
  }
  return kPow10[static_cast<std::size_t>(k)];
}

// Unsigned 256-bit integer for the intermediates of multiplication, division and scale alignment.
struct U256 {
  u128 lo = 0;
  u128 hi = 0;

  static U256 From(u128 v) { return U256{v, 0}; }
  bool IsZero() const { return lo == 0 && hi == 0; }
  bool FitsLimit() const { return hi == 0 && lo < kLimit; }
  bool Bit(int i) const { return i < 128 ? ((lo >> i) & 1) != 0 : ((hi >> (i - 128)) & 1) != 0; }
  void SetBit(int i) {
    if (i < 128) {
      lo |= u128(1) << i;
    } else {
      hi |= u128(1) << (i - 128);
    }
  }
};

int Compare(const U256& a, const U256& b) {
  if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
  if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
  return 0;
}

// a + b; false on overflow of 256 bits.
bool Add(const U256& a, const U256& b, U256& out) {
  U256 r;
  r.lo = a.lo + b.lo;
  const u128 carry = r.lo < a.lo ? 1 : 0;
  r.hi = a.hi + b.hi;
  if (r.hi < a.hi) return false;
  const u128 hi = r.hi + carry;
  if (hi < r.hi) return false;
  r.hi = hi;
  out = r;
  return true;
}

// a - b for a >= b.
U256 Sub(const U256& a, const U256& b) {
  U256 r;
  r.lo = a.lo - b.lo;
  const u128 borrow = a.lo < b.lo ? 1 : 0;
  r.hi = a.hi - b.hi - borrow;
  return r;
}

// Full 128 x 128 -> 256 bit product.
U256 Mul(u128 a, u128 b) {
  const u128 mask = ~std::uint64_t{0};
  const u128 a0 = a & mask, a1 = a >> 64;
  const u128 b0 = b & mask, b1 = b >> 64;
  const u128 p00 = a0 * b0;
  const u128 p01 = a0 * b1;
  const u128 p10 = a1 * b0;
  const u128 p11 = a1 * b1;
  const u128 middle = (p00 >> 64) + (p01 & mask) + (p10 & mask);
  U256 r;
  r.lo = (middle << 64) | (p00 & mask);
  r.hi = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
  return r;
}

// a * b; false on overflow of 256 bits.
bool Mul(const U256& a, u128 b, U256& out) {
  const U256 low = Mul(a.lo, b);
  const U256 high = Mul(a.hi, b);
  if (high.hi != 0) return false;
  U256 r = low;
  r.hi = low.hi + high.lo;
  if (r.hi < low.hi) return false;
  out = r;
  return true;
}

// Quotient and remainder of n / d for 0 < d < 2^127.
U256 DivMod(const U256& n, u128 d, u128& remainder) {
  U256 q;
  if (d <= ~std::uint64_t{0}) {
    // Four 64-bit limbs, schoolbook division by a one-limb divisor.
    const std::uint64_t limbs[4] = {static_cast<std::uint64_t>(n.hi >> 64), static_cast<std::uint64_t>(n.hi),
                                    static_cast<std::uint64_t>(n.lo >> 64), static_cast<std::uint64_t>(n.lo)};
    std::uint64_t ql[4];
    u128 r = 0;
    for (int i = 0; i < 4; ++i) {
      const u128 cur = (r << 64) | limbs[i];
      ql[i] = static_cast<std::uint64_t>(cur / d);
      r = cur % d;
    }
    q.hi = (u128(ql[0]) << 64) | ql[1];
    q.lo = (u128(ql[2]) << 64) | ql[3];
    remainder = r;
    return q;
  }
  u128 r = 0;
  int top = 255;
  while (top >= 0 && !n.Bit(top)) --top;
  for (int i = top; i >= 0; --i) {
    r = (r << 1) | (n.Bit(i) ? 1 : 0);
    if (r >= d) {
      r -= d;
      q.SetBit(i);
    }
  }
  remainder = r;
  return q;
}

// n / 10^k rounded half away from zero (n is a magnitude).
U256 DivPow10Round(const U256& n, int k) {
  if (k == 0) return n;
  u128 r = 0;
  U256 q = n;
  // Beyond 38 places, truncate first: the half-way point of the final place lies on the finer
  // grid, so truncating the finer places never changes the rounding decision.
  while (k > 38) {
    const int step = k - 38 > 38 ? 38 : k - 38;
    q = DivMod(q, Pow10(step), r);
    k -= step;
  }
  q = DivMod(q, Pow10(k), r);
  if (r >= Pow10(k) - r) {
    U256 one = U256::From(1);
    Add(q, one, q);
  }
  return q;
}

// Signed 256-bit value as sign and magnitude.
struct S256 {
  bool negative = false;
  U256 magnitude;
};

S256 Widen(i128 mantissa, int extraScale) {
  S256 r;
  r.negative = mantissa < 0;
  if (!Mul(U256::From(Magnitude(mantissa)), Pow10(extraScale), r.magnitude)) ThrowOverflow();
  return r;
}

int Compare(const S256& a, const S256& b) {
  const bool aZero = a.magnitude.IsZero();
  const bool bZero = b.magnitude.IsZero();
  const int aSign = aZero ? 0 : (a.negative ? -1 : 1);
  const int bSign = bZero ? 0 : (b.negative ? -1 : 1);
  if (aSign != bSign) return aSign < bSign ? -1 : 1;
  const int c = Compare(a.magnitude, b.magnitude);
  return aSign < 0 ? -c : c;
}

// Builds a decimal from a wide magnitude at `scale` places: drops places (rounding half away from
// zero) while the magnitude has more than 38 digits or the scale exceeds maxScale.
Decimal Narrow(const S256& value, int scale, int maxScale) {
  int drop = scale > maxScale ? scale - maxScale : 0;
  for (;;) {
    const U256 q = DivPow10Round(value.magnitude, drop);
    if (q.FitsLimit()) return Decimal::FromParts(Signed(q.lo, value.negative), scale - drop);
    if (drop >= scale) ThrowOverflow();
    ++drop;
  }
}

Decimal AddSigned(const Decimal& a, const Decimal& b, bool negateB) {
  const int scale = a.scale() > b.scale() ? a.scale() : b.scale();
  const i128 bm = negateB ? -b.mantissa() : b.mantissa();
  // An operand already of the result's places is taken as it is (no multiplication by 1).
  i128 x = a.mantissa();
  i128 y = bm;
  i128 sum = 0;
  if ((a.scale() == scale || !__builtin_mul_overflow(x, static_cast<i128>(Pow10(scale - a.scale())), &x)) &&
      (b.scale() == scale || !__builtin_mul_overflow(y, static_cast<i128>(Pow10(scale - b.scale())), &y)) &&
      !__builtin_add_overflow(x, y, &sum) && Magnitude(sum) < kLimit) {
    return Decimal::FromParts(sum, scale);
  }
  const S256 wa = Widen(a.mantissa(), scale - a.scale());
  S256 wb = Widen(b.mantissa(), scale - b.scale());
  if (negateB) wb.negative = !wb.negative;
  S256 r;
  if (wa.negative == wb.negative) {
    r.negative = wa.negative;
    if (!Add(wa.magnitude, wb.magnitude, r.magnitude)) ThrowOverflow();
  } else if (Compare(wa.magnitude, wb.magnitude) >= 0) {
    r.negative = wa.negative;
    r.magnitude = Sub(wa.magnitude, wb.magnitude);
  } else {
    r.negative = wb.negative;
    r.magnitude = Sub(wb.magnitude, wa.magnitude);
  }
  return Narrow(r, scale, Decimal::kMaxScale);
}

int ClampScale(int places) {
  if (places < 0) return 0;
  return places > Decimal::kMaxScale ? Decimal::kMaxScale : places;
}

// Decimal digits of a magnitude.
std::string Digits(u128 v) {
  char buf[48];
  int pos = 48;
  do {
    buf[--pos] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  return std::string(buf + pos, buf + 48);
}

}  // namespace

Decimal Decimal::FromWideParts(Mantissa mantissa, int scale) {
  if (Magnitude(mantissa) >= kLimit) ThrowOverflow();
  if (scale < 0) {
    if (-scale > kMaxDigits) ThrowOverflow();
    i128 m = 0;
    if (__builtin_mul_overflow(mantissa, static_cast<i128>(Pow10(-scale)), &m) || Magnitude(m) >= kLimit) {
      ThrowOverflow();
    }
    return FromParts(m, 0);
  }
  if (scale > kMaxScale) {
    S256 wide;
    wide.negative = mantissa < 0;
    wide.magnitude = U256::From(Magnitude(mantissa));
    return Narrow(wide, scale, kMaxScale);
  }
  Decimal d;
  d.mantissa_ = mantissa;
  d.scale_ = scale;
  return d;
}

Decimal Decimal::FromDouble(double d, int places) {
  if (!std::isfinite(d)) throw DecimalOverflow("not a finite number");
  places = ClampScale(places);
  if (d == 0) return Decimal();
  // Most doubles met are decimals of a few places (prices, costs). When m / 10^places reads back as d
  // (m an integer), that decimal is d's shortest text: below 2^51 / 10^places the doubles that read
  // back as d span less than 10^-places, so no other decimal of at most `places` places lies among
  // them, and a shorter text would be one. The text need not be made then.
  static constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (places <= 22) {
    const double power = kExactPow10[places];
    const double scaled = std::round(d * power);
    if (std::fabs(scaled) < 0x1p51 && scaled / power == d) {
      // Normalized in 64 bits: trailing zeros dropped.
      std::int64_t m = static_cast<std::int64_t>(scaled);
      int scale = places;
      while (scale > 0 && m % 10 == 0) {
        m /= 10;
        --scale;
      }
      return FromParts(m, scale);
    }
  }
  // The shortest text that reads back as d: 2.675 is taken as 2.675, as people wrote it, not as
  // the binary neighbour 2.67499999...
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t ePos = text.find('e');
  const std::string_view digitsPart = text.substr(0, ePos);
  int exponent = 0;
  std::from_chars(text.data() + ePos + 1 + (text[ePos + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  exponent);
  bool negative = false;
  u128 digits = 0;
  int count = 0;
  for (char c : digitsPart) {
    if (c == '-') {
      negative = true;
    } else if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<unsigned>(c - '0');
      ++count;
    }
  }
  // value = digits * 10^(exponent - count + 1)
  const int power = exponent - count + 1;
  if (power >= 0) {
    if (power + count > kMaxDigits) ThrowOverflow();
    return FromParts(Signed(digits * Pow10(power), negative), 0);
  }
  const int scale = -power;
  if (scale - places > 30) return Decimal();
  S256 wide;
  wide.negative = negative;
  wide.magnitude = U256::From(digits);
  return Narrow(wide, scale, places).Normalized();
}

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::size_t end = text.size();
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  bool negative = false;
  if (i < end && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  U256 magnitude;
  int scale = 0;
  int digitCount = 0;
  bool point = false;
  for (; i < end; ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    ++digitCount;
    if (point) ++scale;
    if (!Mul(magnitude, 10, magnitude)) return std::nullopt;
    if (!Add(magnitude, U256::From(static_cast<u128>(c - '0')), magnitude)) return std::nullopt;
    if (scale > 70) return std::nullopt;
  }
  if (digitCount == 0) return std::nullopt;
  S256 wide;
  wide.negative = negative;
  wide.magnitude = magnitude;
  try {
    return Narrow(wide, scale, kMaxScale);
  } catch (const DecimalOverflow&) {
    return std::nullopt;
  }
}

Decimal Decimal::FromString(std::string_view text) {
  auto d = Parse(text);
  if (!d) throw std::invalid_argument("not a decimal number: \"" + std::string(text) + "\"");
  return *d;
}

Decimal Decimal::Round(int places) const {
  places = ClampScale(places);
  if (places == scale_) return *this;
  if (places > scale_) {
    i128 m = 0;
    if (__builtin_mul_overflow(mantissa_, static_cast<i128>(Pow10(places - scale_)), &m) ||
        Magnitude(m) >= kLimit) {
      ThrowOverflow();
    }
    return FromParts(m, places);
  }
  const u128 divisor = Pow10(scale_ - places);
  const u128 magnitude = Magnitude(mantissa_);
  u128 q = magnitude / divisor;
  const u128 r = magnitude % divisor;
  if (r >= divisor - r) ++q;
  return FromParts(Signed(q, mantissa_ < 0), places);
}

Decimal Decimal::Normalized() const {
  Decimal d = *this;
  while (d.scale_ > 0 && d.mantissa_ % 10 == 0) {
    d.mantissa_ /= 10;
    --d.scale_;
  }
  return d;
}

int Decimal::IntegerDigits() const {
  u128 whole = Magnitude(mantissa_) / Pow10(scale_);
  int n = 0;
  while (whole != 0) {
    whole /= 10;
    ++n;
  }
  return n;
}

long long Decimal::ToInt64() const {
  const i128 whole = mantissa_ / static_cast<i128>(Pow10(scale_));
  if (whole > static_cast<i128>(INT64_MAX) || whole < static_cast<i128>(INT64_MIN)) {
    throw DecimalOverflow("decimal value does not fit a 64-bit integer");
  }
  return static_cast<long long>(whole);
}

double Decimal::ToDouble() const {
  // The double nearest to the exact decimal value. A mantissa of at most 53 bits and a power of ten
  // up to 1e22 are both exact doubles, so their quotient is rounded once, to the nearest; the
  // mantissa is first rid of trailing zeros (a quotient's places often end in them). Other values go
  // through text.
  i128 m = mantissa_;
  int scale = scale_;
  for (const int k : {16, 8, 4, 2, 1}) {
    const auto p = static_cast<i128>(kPow10[static_cast<std::size_t>(k)]);
    while (scale >= k && m % p == 0 && m != 0) {
      m /= p;
      scale -= k;
    }
  }
  constexpr i128 kExact = i128{1} << 53;
  if (m <= kExact && m >= -kExact && scale >= 0 && scale <= 22)
    return static_cast<double>(static_cast<long long>(m)) /
           static_cast<double>(kPow10[static_cast<std::size_t>(scale)]);
  const std::string s = ToString();
  return std::strtod(s.c_str(), nullptr);
}

std::string Decimal::ToString() const {
  std::string digits = Digits(Magnitude(mantissa_));
  if (scale_ > 0) {
    if (digits.size() <= static_cast<std::size_t>(scale_)) {
      digits.insert(0, static_cast<std::size_t>(scale_) + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(scale_), 1, '.');
  }
  if (mantissa_ < 0) digits.insert(0, 1, '-');
  return digits;
}

std::string Decimal::ToString(int places) const {
  return Round(places).ToString();
}

Decimal Decimal::operator-() const {
  Decimal d = *this;
  d.mantissa_ = -mantissa_;
  return d;
}

Decimal operator+(const Decimal& a, const Decimal& b) {
  return AddSigned(a, b, false);
}
Decimal operator-(const Decimal& a, const Decimal& b) {
  return AddSigned(a, b, true);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
  const int scale = a.scale() + b.scale();
  i128 product = 0;
  if (scale <= Decimal::kMaxScale && !__builtin_mul_overflow(a.mantissa(), b.mantissa(), &product) &&
      Magnitude(product) < kLimit) {
    return Decimal::FromParts(product, scale);
  }
  S256 wide;
  wide.negative = (a.mantissa() < 0) != (b.mantissa() < 0);
  wide.magnitude = Mul(Magnitude(a.mantissa()), Magnitude(b.mantissa()));
  return Narrow(wide, scale, Decimal::kMaxScale);
}

Decimal operator/(const Decimal& a, const Decimal& b) {
  if (b.IsZero()) throw std::domain_error("decimal division by zero");
  // Result places: at least kDivisionScale, at least those of either operand, at most kMaxScale.
  int scale = Decimal::kDivisionScale;
  if (a.scale() > scale) scale = a.scale();
  if (b.scale() > scale) scale = b.scale();
  if (scale > Decimal::kMaxScale) scale = Decimal::kMaxScale;
  // quotient = a.m * 10^(scale + b.scale - a.scale) / b.m; the power is at most 60, applied in
  // steps so that the numerator never exceeds 256 bits.
  int power = scale + b.scale() - a.scale();
  const u128 divisor = Magnitude(b.mantissa());
  const bool negative = (a.mantissa() < 0) != (b.mantissa() < 0);
  // Most quotients met (amounts of a few places over a quantity) are worked out in 128 bits, the
  // same quotient and rounding as below.
  if (power <= 38) {
    u128 numerator = 0;
    if (!__builtin_mul_overflow(Magnitude(a.mantissa()), Pow10(power), &numerator)) {
      u128 q = numerator / divisor;
      const u128 r = numerator % divisor;
      if (r >= divisor - r) ++q;
      if (q < kLimit) return Decimal::FromParts(Signed(q, negative), scale);
    }
  }
  u128 remainder = 0;
  int first = power > 38 ? 38 : power;
  U256 numerator;
  Mul(U256::From(Magnitude(a.mantissa())), Pow10(first), numerator);
  U256 quotient = DivMod(numerator, divisor, remainder);
  power -= first;
  while (power > 0) {
    const int step = power > 38 ? 38 : power;
    U256 shifted;
    if (!Mul(quotient, Pow10(step), shifted)) ThrowOverflow();
    U256 rest;
    Mul(U256::From(remainder), Pow10(step), rest);
    const U256 part = DivMod(rest, divisor, remainder);
    if (!Add(shifted, part, quotient)) ThrowOverflow();
    power -= step;
  }
  // Round half away from zero on the exact remainder, dropping places first when the quotient
  // has more than 38 digits (the truncated quotient's dropped digits decide alone then).
  int drop = 0;
  for (;;) {
    U256 q;
    bool roundUp = false;
    if (drop == 0) {
      q = quotient;
      roundUp = remainder >= divisor - remainder;
    } else {
      u128 r = 0;
      q = DivMod(quotient, Pow10(drop), r);
      roundUp = r >= Pow10(drop) - r;
    }
    if (roundUp) Add(q, U256::From(1), q);
    if (q.FitsLimit()) return Decimal::FromParts(Signed(q.lo, negative), scale - drop);
    if (drop >= scale) ThrowOverflow();
    ++drop;
  }
}

bool operator==(const Decimal& a, const Decimal& b) {
  return (a <=> b) == 0;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  if (a.scale() == b.scale()) return a.mantissa() <=> b.mantissa();
  // Against zero the sign decides, whatever the places.
  if (b.mantissa() == 0) return a.mantissa() <=> 0;
  if (a.mantissa() == 0) return i128(0) <=> b.mantissa();
  const int scale = a.scale() > b.scale() ? a.scale() : b.scale();
  i128 x = 0;
  i128 y = 0;
  if (!__builtin_mul_overflow(a.mantissa(), static_cast<i128>(Pow10(scale - a.scale())), &x) &&
      !__builtin_mul_overflow(b.mantissa(), static_cast<i128>(Pow10(scale - b.scale())), &y)) {
    return x <=> y;
  }
  const int c = Compare(Widen(a.mantissa(), scale - a.scale()), Widen(b.mantissa(), scale - b.scale()));
  return c <=> 0;
}

std::ostream& operator<<(std::ostream& out, const Decimal& d) {
  return out << d.ToString();
}

Decimal FitDecimal(const Decimal& v, int digits, int places) {
  const Decimal rounded = v.Round(places);
  if (digits >= 0 && digits <= Decimal::kMaxDigits &&
      Magnitude(rounded.mantissa()) >= kPow10[static_cast<std::size_t>(digits)]) {
    throw DecimalOverflow("value " + v.ToString() + " does not fit DECIMAL(" + std::to_string(digits) + "," +
                          std::to_string(places) + ")");
  }
  return rounded;
}

}  // namespace plr::core
