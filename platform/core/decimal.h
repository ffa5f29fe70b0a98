// Exact decimal numbers for DECIMAL(d,p) fields.
//
// A Decimal is a signed 128-bit integer mantissa with a scale (number of places). Arithmetic is
// exact where the result fits in 38 significant digits; multiplication and division work on wider
// intermediates and round half away from zero to the result scale. A field type Dec<D,P> keeps its
// value at exactly P places: assignment rounds half away from zero and a value with more than D-P
// integer digits raises DecimalOverflow instead of wrapping or being cut.
#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace plr::core {

class DecimalOverflow : public std::overflow_error {
 public:
  using std::overflow_error::overflow_error;
};

class Decimal {
 public:
  using Mantissa = __int128;
  static constexpr int kMaxDigits = 38;      // digits a mantissa always holds
  static constexpr int kMaxScale = 30;       // most places kept by any operation
  static constexpr int kDivisionScale = 20;  // minimum places of a quotient

  constexpr Decimal() = default;
  Decimal(int v) : mantissa_(v) {}                 // NOLINT(google-explicit-constructor)
  Decimal(long v) : mantissa_(v) {}                // NOLINT
  Decimal(long long v) : mantissa_(v) {}           // NOLINT
  Decimal(unsigned v) : mantissa_(v) {}            // NOLINT
  Decimal(unsigned long v) : mantissa_(v) {}       // NOLINT
  Decimal(unsigned long long v) : mantissa_(v) {}  // NOLINT

  // The decimal mantissa / 10^scale; throws DecimalOverflow beyond 38 digits. A mantissa within 64
  // bits at a scale kept as it is (the stored values of fields) is made here, the rest out of line.
  static Decimal FromParts(Mantissa mantissa, int scale) {
    if (scale >= 0 && scale <= kMaxScale && mantissa >= INT64_MIN && mantissa <= INT64_MAX) {
      Decimal d;
      d.mantissa_ = mantissa;
      d.scale_ = scale;
      return d;
    }
    return FromWideParts(mantissa, scale);
  }
  // The shortest decimal that reads back as d (2.675 is 2.675, not the binary neighbour
  // 2.67499999...), rounded half away from zero to at most `places` places (default 15, the widest
  // field scale used). Throws DecimalOverflow for infinities, NaN and values beyond 38 digits.
  static Decimal FromDouble(double d, int places = 15);
  // Parses plain decimal text: optional sign, digits, optional point and digits. Surrounding blanks
  // are allowed. Returns nullopt for anything else (use Deformat for what people type).
  static std::optional<Decimal> Parse(std::string_view text);
  // Like Parse, but throws std::invalid_argument on bad text.
  static Decimal FromString(std::string_view text);

  Mantissa mantissa() const { return mantissa_; }
  int scale() const { return scale_; }
  bool IsZero() const { return mantissa_ == 0; }
  bool IsNegative() const { return mantissa_ < 0; }
  int Sign() const { return mantissa_ < 0 ? -1 : (mantissa_ > 0 ? 1 : 0); }

  // Rounded half away from zero to `places` places (places may be below the current scale only;
  // a larger places value pads with zeros).
  Decimal Round(int places) const;
  // Same value, scale reduced by dropping trailing zero places.
  Decimal Normalized() const;
  // Number of digits before the decimal point (0 for |x| < 1).
  int IntegerDigits() const;
  // Whole part, truncated toward zero.
  long long ToInt64() const;
  double ToDouble() const;
  // Plain text: "-" when negative, integer digits, and "." with exactly scale() places when scale() > 0.
  std::string ToString() const;
  // The text the runtime makes of a decimal assigned to a STRING: no trailing zero places and no
  // bare point ("2.5" for 2.5000, "3" for 3.00, "-0.25" for -0.2500).
  std::string ToText() const { return Normalized().ToString(); }
  // Text with exactly `places` places (rounded half away from zero).
  std::string ToString(int places) const;

  Decimal operator-() const;
  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  // Throws std::domain_error on division by zero.
  friend Decimal operator/(const Decimal& a, const Decimal& b);
  Decimal& operator+=(const Decimal& b) { return *this = *this + b; }
  Decimal& operator-=(const Decimal& b) { return *this = *this - b; }
  Decimal& operator*=(const Decimal& b) { return *this = *this * b; }
  Decimal& operator/=(const Decimal& b) { return *this = *this / b; }
  Decimal Abs() const { return IsNegative() ? -*this : *this; }

  friend bool operator==(const Decimal& a, const Decimal& b);
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

 private:
  static Decimal FromWideParts(Mantissa mantissa, int scale);

  Mantissa mantissa_ = 0;
  int scale_ = 0;
};

// The operators are also declared here, outside the class, so that argument-dependent lookup finds
// them for DECIMAL fields (Dec<D,P>) too: price * quantity with two fields gives a Decimal.
Decimal operator+(const Decimal& a, const Decimal& b);
Decimal operator-(const Decimal& a, const Decimal& b);
Decimal operator*(const Decimal& a, const Decimal& b);
Decimal operator/(const Decimal& a, const Decimal& b);
bool operator==(const Decimal& a, const Decimal& b);
std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

// Writes ToString() (also lets test frameworks print decimals).
std::ostream& operator<<(std::ostream& out, const Decimal& d);

// Checks that v fits DECIMAL(digits, places) after rounding to `places`; returns the rounded
// value at exactly `places` places or throws DecimalOverflow naming the field width.
Decimal FitDecimal(const Decimal& v, int digits, int places);

// A DECIMAL(D,P) field.
template <int D, int P>
class Dec {
  static_assert(D >= 1 && D <= 31 && P >= 0 && P <= D, "DECIMAL(d,p) out of range");

 public:
  static constexpr int kDigits = D;
  static constexpr int kPlaces = P;

  Dec() : value_(Decimal::FromParts(0, P)) {}
  Dec(const Decimal& v) : value_(FitDecimal(v, D, P)) {}  // NOLINT(google-explicit-constructor)
  Dec(int v) : Dec(Decimal(v)) {}                         // NOLINT
  Dec(long v) : Dec(Decimal(v)) {}                        // NOLINT
  Dec(long long v) : Dec(Decimal(v)) {}                   // NOLINT
  Dec(unsigned v) : Dec(Decimal(v)) {}                    // NOLINT
  Dec(unsigned long v) : Dec(Decimal(v)) {}               // NOLINT
  Dec(double v) : Dec(Decimal::FromDouble(v, P)) {}       // NOLINT
  template <int D2, int P2>
  Dec(const Dec<D2, P2>& other) : Dec(other.value()) {}  // NOLINT

  Dec& operator=(const Decimal& v) {
    value_ = FitDecimal(v, D, P);
    return *this;
  }
  Dec& operator=(int v) { return *this = Decimal(v); }
  Dec& operator=(long v) { return *this = Decimal(v); }
  Dec& operator=(long long v) { return *this = Decimal(v); }
  Dec& operator=(double v) { return *this = Decimal::FromDouble(v, P); }
  template <int D2, int P2>
  Dec& operator=(const Dec<D2, P2>& other) {
    return *this = other.value();
  }

  const Decimal& value() const { return value_; }
  operator const Decimal&() const { return value_; }  // NOLINT
  double ToDouble() const { return value_.ToDouble(); }
  bool IsZero() const { return value_.IsZero(); }
  std::string ToString() const { return value_.ToString(); }
  void Clear() { value_ = Decimal::FromParts(0, P); }

  Dec& operator+=(const Decimal& b) { return *this = value_ + b; }
  Dec& operator-=(const Decimal& b) { return *this = value_ - b; }
  Dec& operator*=(const Decimal& b) { return *this = value_ * b; }
  Dec& operator/=(const Decimal& b) { return *this = value_ / b; }
  Decimal operator-() const { return -value_; }

  // Comparisons never convert the other side into this field's type (which could overflow):
  // they compare values.
  friend bool operator==(const Dec& a, const Dec& b) { return a.value_ == b.value_; }
  friend std::strong_ordering operator<=>(const Dec& a, const Dec& b) { return a.value_ <=> b.value_; }
  friend bool operator==(const Dec& a, const Decimal& b) { return a.value_ == b; }
  friend std::strong_ordering operator<=>(const Dec& a, const Decimal& b) { return a.value_ <=> b; }
  template <int D2, int P2>
  friend bool operator==(const Dec& a, const Dec<D2, P2>& b) {
    return a.value_ == b.value();
  }
  template <int D2, int P2>
  friend std::strong_ordering operator<=>(const Dec& a, const Dec<D2, P2>& b) {
    return a.value_ <=> b.value();
  }
  template <typename T>
  requires std::is_integral_v<T>
  friend bool operator==(const Dec& a, T b) { return a.value_ == Decimal(static_cast<long long>(b)); }
  template <typename T>
  requires std::is_integral_v<T>
  friend std::strong_ordering operator<=>(const Dec& a, T b) {
    return a.value_ <=> Decimal(static_cast<long long>(b));
  }

 private:
  Decimal value_;
};

}  // namespace plr::core
