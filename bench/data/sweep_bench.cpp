// The page checks' sweep of a company file beside a plain read of the same file, in the same run.
//
//   sweep_bench <company folder> [rounds]
//
// The sweep reads every page of company.db through the engine's file below the checks and verifies
// each page's checksum; the floor reads the same bytes with read(2) into a page-aligned 1 MiB buffer
// and looks at none of them. Both are run warm (the file in the system's cache) and cold (the file's
// cached pages dropped before each side, POSIX_FADV_DONTNEED), each round the other side first.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "bench/common/bench_common.h"
#include "platform/data/sqlite/page_checks.h"

using namespace plr;  // NOLINT(google-build-using-namespace)

namespace {

struct Result {
  double ms = 0;
};

// Drops the file's pages from the system's cache.
void DropCached(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

Result Sweep(const std::filesystem::path& database) {
  const auto start = bench::Clock::now();
  data::sqlite::SweepResult verdict = data::sqlite::SweepResult::kStopped;
  {
    data::sqlite::PageSweep sweep(database, [&](data::sqlite::SweepResult result, const std::string&,
                                                const std::string&) { verdict = result; });
    sweep.Wait();
  }
  if (verdict != data::sqlite::SweepResult::kSound) {
    std::fprintf(stderr, "the sweep did not find %s sound\n", database.c_str());
    std::exit(1);
  }
  return {bench::MsSince(start)};
}

Result PlainRead(const std::filesystem::path& database) {
  const auto start = bench::Clock::now();
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  constexpr std::align_val_t kAlign{4096};
  unsigned char* buffer = static_cast<unsigned char*>(::operator new[](kChunk, kAlign));
  const int fd = ::open(database.c_str(), O_RDONLY | O_CLOEXEC);
  std::size_t total = 0;
  for (ssize_t n = 0; fd >= 0 && (n = ::read(fd, buffer, kChunk)) > 0;) total += static_cast<std::size_t>(n);
  if (fd >= 0) ::close(fd);
  ::operator delete[](buffer, kAlign);
  if (total == 0) {
    std::fprintf(stderr, "could not read %s\n", database.c_str());
    std::exit(1);
  }
  return {bench::MsSince(start)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sweep_bench <company folder> [rounds]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int rounds = bench::IntArg(argc, argv, 2, 5);
  bench::OpenCompany(folder);
  data::sqlite::WaitForSweeps();  // the open's own sweep, when it began one, ends before the rounds
  const std::filesystem::path database = folder / "company.db";
  std::printf("%s: %.1f MiB\n", database.c_str(),
              static_cast<double>(std::filesystem::file_size(database)) / 1048576.0);
  for (const bool cold : {false, true}) {
    std::printf("\n%s: the sweep against a plain read (ms)\n", cold ? "cold" : "warm");
    if (!cold) PlainRead(database);  // the file in the cache before the first warm round
    const double ratio = bench::CompareRounds<Result>(
        rounds,
        [&] {
          if (cold) DropCached(database);
          return Sweep(database);
        },
        [&] {
          if (cold) DropCached(database);
          return PlainRead(database);
        },
        [](int round, const Result& sweep, const Result& read, double r) {
          std::printf("  round %d: sweep %.1f, read %.1f, %.2fx\n", round, sweep.ms, read.ms, r);
        });
    std::printf("  median ratio %.2fx\n", ratio);
  }
  return 0;
}
