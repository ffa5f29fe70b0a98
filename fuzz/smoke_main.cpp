// A short, repeatable run of one fuzz entry point, so every test run exercises each parser the
// libFuzzer build fuzzes at length (scripts/fuzz). It feeds the seeds of fuzz/seeds/<target>/ (or a
// few general ones) and a fixed number of random mutations of them; a crash, a sanitizer report or
// an abort of the entry fails the test.
//
//   plr_fuzz_smoke_<target> <seed folder> [mutations per seed]
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string Mutate(std::string m, std::mt19937& rng) {
  const int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = m.empty() ? 0 : rng() % m.size();
    switch (rng() % 5) {
      case 0:
        if (!m.empty()) m[at] = static_cast<char>(rng() % 256);
        break;
      case 1:
        m.insert(at, 1, "\",\t\n#0-9/()=<>@\\\f\v"[rng() % 19]);
        break;
      case 2:
        if (!m.empty()) m.erase(at, 1 + rng() % 4);
        break;
      case 3:
        m.insert(at, std::string(rng() % 40, static_cast<char>('0' + rng() % 10)));
        break;
      default:
        if (!m.empty()) m.insert(at, m.substr(at, rng() % 16));  // repeat a piece
        break;
    }
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> seeds;
  if (argc > 1 && std::filesystem::is_directory(argv[1])) {
    // In name order: the directory's own order differs between file systems, and the mutations of
    // one run must be the same on every machine so a failure repeats.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (seeds.empty()) seeds = {"", "a", "0", "@n-12.2", "[S]\nk=v\n", "A = 1 AND (B < 2)", "#1#", "\"x\",1\n"};
  const int mutations = argc > 2 ? std::atoi(argv[2]) : 1000;
  std::mt19937 rng(12345);
  long runs = 0;
  for (const std::string& seed : seeds) {
    Run(seed);
    ++runs;
    for (int i = 0; i < mutations; ++i, ++runs) Run(Mutate(seed, rng));
  }
  std::cout << runs << " inputs ran clean\n";
  return 0;
}
