// Cost of exact decimal arithmetic and of display pictures, each next to its plain baseline.
//
//   DecimalMulRound:  a DECIMAL(31,15) price times a DECIMAL(15,4) quantity rounded to 2 places
//   DoubleMulRound:   the same with doubles (multiply, scale, round)
//   FormatPicture:    Format(value, "@n-20.4")
//   FormatParsedPicture: the same with the picture parsed once
//   FormatQuantity:   Format(quantity, picture) with "@n-12.2" parsed once, whole quantities 0..1023
//                     held at 4 places (a browse list's quantity column)
//   FormatDoubleQuantity: FormatDouble of the same quantities as doubles
//   ToCharsBaseline:  the same text by hand with std::to_chars on the value rounded to 4 places
//                     (thousands separators, right-aligned in 20)
//   SnprintfBaseline: the same text by hand with snprintf("%.4f") on the value as a double
// Both baselines are checked to give exactly Format's text before they are timed.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/core/picture.h"

namespace {

using plr::core::Decimal;

constexpr std::size_t kValues = 1024;

std::vector<Decimal> Prices() {
  std::vector<Decimal> v;
  for (std::size_t i = 0; i < kValues; ++i) {
    v.push_back(Decimal::FromParts(static_cast<Decimal::Mantissa>(1234567890123456789LL + 7919LL * i), 15));
  }
  return v;
}

std::vector<Decimal> Quantities() {
  std::vector<Decimal> v;
  for (std::size_t i = 0; i < kValues; ++i) {
    v.push_back(Decimal::FromParts(static_cast<Decimal::Mantissa>(125000 + 37 * i), 4));
  }
  return v;
}

void DecimalMulRound(benchmark::State& state) {
  const auto prices = Prices();
  const auto quantities = Quantities();
  std::size_t i = 0;
  for (auto _ : state) {
    Decimal amount = (prices[i] * quantities[i]).Round(2);
    benchmark::DoNotOptimize(amount);
    i = (i + 1) % kValues;
  }
}
BENCHMARK(DecimalMulRound);

void DoubleMulRound(benchmark::State& state) {
  const auto prices = Prices();
  const auto quantities = Quantities();
  std::vector<double> p;
  std::vector<double> q;
  for (std::size_t k = 0; k < kValues; ++k) {
    p.push_back(prices[k].ToDouble());
    q.push_back(quantities[k].ToDouble());
  }
  std::size_t i = 0;
  for (auto _ : state) {
    double amount = std::round(p[i] * q[i] * 100.0) / 100.0;
    benchmark::DoNotOptimize(amount);
    i = (i + 1) % kValues;
  }
}
BENCHMARK(DoubleMulRound);

void FormatPicture(benchmark::State& state) {
  const auto prices = Prices();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = plr::core::Format(prices[i], "@n-20.4");
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kValues;
  }
}
BENCHMARK(FormatPicture);

// Formats the values in turn with one picture parsed once, as a list column does.
void FormatWithParsedPicture(benchmark::State& state, const std::vector<Decimal>& values, const char* text) {
  const auto picture = plr::core::Picture::Parse(text);
  std::size_t i = 0;
  for (auto _ : state) {
    std::string formatted = plr::core::Format(values[i], picture);
    benchmark::DoNotOptimize(formatted);
    i = (i + 1) % kValues;
  }
}

void FormatParsedPicture(benchmark::State& state) {
  FormatWithParsedPicture(state, Prices(), "@n-20.4");
}
BENCHMARK(FormatParsedPicture);

std::vector<Decimal> WholeQuantities() {
  std::vector<Decimal> v;
  for (std::size_t i = 0; i < kValues; ++i) {
    v.push_back(Decimal::FromParts(static_cast<Decimal::Mantissa>(i * 10000), 4));
  }
  return v;
}

void FormatQuantity(benchmark::State& state) {
  FormatWithParsedPicture(state, WholeQuantities(), "@n-12.2");
}
BENCHMARK(FormatQuantity);

void FormatDoubleQuantity(benchmark::State& state) {
  std::vector<double> quantities;
  for (const auto& d : WholeQuantities()) quantities.push_back(d.ToDouble());
  const auto picture = plr::core::Picture::Parse("@n-12.2");
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = plr::core::FormatDouble(quantities[i], picture);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kValues;
  }
}
BENCHMARK(FormatDoubleQuantity);

// "-1234.5678" -> "          -1,234.5678" (thousands separators, right-aligned in 20).
std::string Picture20(const char* digits, std::size_t n) {
  const bool negative = n > 0 && digits[0] == '-';
  const char* begin = digits + (negative ? 1 : 0);
  const char* dot =
      static_cast<const char*>(std::memchr(begin, '.', n - static_cast<std::size_t>(begin - digits)));
  const std::size_t whole = static_cast<std::size_t>(dot - begin);
  char out[32];
  char* o = out;
  if (negative) *o++ = '-';
  for (std::size_t k = 0; k < whole; ++k) {
    if (k > 0 && (whole - k) % 3 == 0) *o++ = ',';
    *o++ = begin[k];
  }
  for (const char* d = dot; d < digits + n; ++d) *o++ = *d;
  const std::size_t len = static_cast<std::size_t>(o - out);
  std::string text(len < 20 ? 20 - len : 0, ' ');
  text.append(out, len);
  return text;
}

// The value rounded to 4 places as digits with std::to_chars.
std::string ToChars4(const Decimal& d) {
  const long long m = static_cast<long long>(d.Round(4).mantissa());
  const unsigned long long a =
      m < 0 ? 0ULL - static_cast<unsigned long long>(m) : static_cast<unsigned long long>(m);
  char buf[48];
  char* p = buf;
  if (m < 0) *p++ = '-';
  char* end = std::to_chars(p, buf + sizeof buf, a / 10000).ptr;
  *end++ = '.';
  const unsigned long long frac = a % 10000;
  char f[8];
  const char* fe = std::to_chars(f, f + sizeof f, frac).ptr;
  for (auto k = fe - f; k < 4; ++k) *end++ = '0';
  for (const char* q = f; q < fe; ++q) *end++ = *q;
  return Picture20(buf, static_cast<std::size_t>(end - buf));
}

std::string Snprintf4(double v) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%.4f", v);
  return Picture20(buf, static_cast<std::size_t>(n));
}

// Stops the run when a baseline does not give Format's text.
void CheckSameText(const std::vector<Decimal>& prices) {
  for (const auto& d : prices) {
    const std::string want = plr::core::Format(d, "@n-20.4");
    if (ToChars4(d) != want || Snprintf4(d.ToDouble()) != want) {
      std::fprintf(stderr, "baseline text differs from Format: \"%s\" \"%s\" \"%s\"\n", want.c_str(),
                   ToChars4(d).c_str(), Snprintf4(d.ToDouble()).c_str());
      std::exit(1);
    }
  }
}

void ToCharsBaseline(benchmark::State& state) {
  const auto prices = Prices();
  CheckSameText(prices);
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = ToChars4(prices[i]);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kValues;
  }
}
BENCHMARK(ToCharsBaseline);

void SnprintfBaseline(benchmark::State& state) {
  const auto prices = Prices();
  CheckSameText(prices);
  std::vector<double> p;
  for (const auto& d : prices) p.push_back(d.ToDouble());
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = Snprintf4(p[i]);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kValues;
  }
}
BENCHMARK(SnprintfBaseline);

}  // namespace

BENCHMARK_MAIN();
