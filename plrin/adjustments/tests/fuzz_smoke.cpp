// Runs the import parser's fuzz entry over a seed corpus and a few thousand random mutations of it,
// so every build exercises it briefly (the libFuzzer build in fuzz/ runs it at length).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(ImportParserFuzz, SeedsAndMutationsRunClean) {
  const std::vector<std::string> seeds = {
      "\x00\x03I00L00A00Q00U00a00j00c00e00g00D00d00\n1001,MAIN,A1,5,2.50,1200,J1,0100,TRUCK,FUEL,12/31/24,x\n"
      "\"a\"\"b\",\"c,d\",\"unclosed\n,,,,,,,,,,,,,,,,\n",
      std::string("\x01\x0cI00Q00D00\n1001\t-3\t2024-02-29\n\t\t\n", 31),
      "\x02\x0dI05L04A02Q06D08\n1001 MAINA1 -12.5 20240229\n1\n",
      "\x00\x00###I00\n1\n",
  };
  std::mt19937 rng(12345);
  int runs = 0;
  for (const std::string& seed : seeds) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
    for (int i = 0; i < 1500; ++i) {
      std::string m = seed;
      const int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = m.empty() ? 0 : rng() % m.size();
        switch (rng() % 4) {
          case 0:
            if (!m.empty()) m[at] = static_cast<char>(rng() % 256);
            break;
          case 1:
            m.insert(at, 1, "\",\t\n#0-9/"[rng() % 10]);
            break;
          case 2:
            if (!m.empty()) m.erase(at, 1 + rng() % 4);
            break;
          default:
            m.insert(at, std::string(rng() % 40, static_cast<char>('0' + rng() % 10)));
            break;
        }
      }
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(m.data()), m.size());
      ++runs;
    }
  }
  EXPECT_EQ(runs, 6000);
}

}  // namespace
