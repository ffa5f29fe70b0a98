// Cost of exact decimal arithmetic and of display pictures, each next to its plain baseline.
//
//   DecimalMulRound:  a DECIMAL(31,15) price times a DECIMAL(15,4) quantity rounded to 2 places
//   DoubleMulRound:   the same with doubles (multiply, scale, round)
//   FormatPicture:    Format(value, "@n-20.4")
//   SnprintfBaseline: snprintf("%.4f")
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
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

void FormatParsedPicture(benchmark::State& state) {
  const auto prices = Prices();
  const auto picture = plr::core::Picture::Parse("@n-20.4");
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = plr::core::Format(prices[i], picture);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kValues;
  }
}
BENCHMARK(FormatParsedPicture);

void SnprintfBaseline(benchmark::State& state) {
  const auto prices = Prices();
  std::vector<double> p;
  for (const auto& d : prices) p.push_back(d.ToDouble());
  std::size_t i = 0;
  for (auto _ : state) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.4f", p[i]);
    std::string text(buf, static_cast<std::size_t>(n));
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kValues;
  }
}
BENCHMARK(SnprintfBaseline);

}  // namespace

BENCHMARK_MAIN();
