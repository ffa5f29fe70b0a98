// A small deterministic random source for the demo generator.
//
// The standard library's engines are portable but its distributions are not, so the generator draws
// every value through this class: the same seed gives the same company on every platform and
// compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace plr::demo {

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  // SplitMix64: fast, full period, good enough mixing for test data.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, n); 0 when n is 0.
  std::uint64_t Below(std::uint64_t n) {
    if (n == 0) return 0;
    // Multiply-shift reduction (bias is negligible for the ranges used here).
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(Next()) * n) >> 64);
  }
  std::size_t Index(std::size_t n) { return static_cast<std::size_t>(Below(n)); }

  // Uniform in [lo, hi].
  std::int64_t Range(std::int64_t lo, std::int64_t hi) {
    if (hi <= lo) return lo;
    return lo + static_cast<std::int64_t>(Below(static_cast<std::uint64_t>(hi - lo) + 1));
  }
  int Int(int lo, int hi) { return static_cast<int>(Range(lo, hi)); }

  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  // Uniform in [lo, hi).
  double Real(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  bool Chance(double p) { return Unit() < p; }

  // Index into [0, n) skewed towards the start (the square of a uniform value: the first tenth of
  // the range is drawn about a third of the time). Plain multiplication keeps it exact everywhere.
  std::size_t Skewed(std::size_t n) {
    if (n == 0) return 0;
    const double u = Unit();
    const auto i = static_cast<std::size_t>(u * u * static_cast<double>(n));
    return i < n ? i : n - 1;
  }

  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[Index(v.size())];
  }

  template <class T>
  void Shuffle(std::vector<T>& v) {
    for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[Index(i)]);
  }

  // A weighted choice: index of the weight drawn.
  std::size_t Weighted(const std::vector<int>& weights) {
    int total = 0;
    for (int w : weights) total += w;
    auto r = static_cast<int>(Below(static_cast<std::uint64_t>(total)));
    for (std::size_t i = 0; i < weights.size(); ++i) {
      if (r < weights[i]) return i;
      r -= weights[i];
    }
    return weights.size() - 1;
  }

 private:
  std::uint64_t state_;
};

}  // namespace plr::demo
