// plr_demo: creates the demo company.
//
//   plr_demo --out <folder> --size small|large|custom [--items N --ticket-lines M] [--seed S] [--replace]
//            [--server <URI> [--schema <name>]]
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/data/company.h"
#include "platform/data/copy.h"
#include "tools/demo/demo.h"

namespace {

// Turns the command line into demo options, generates the company in a local folder and, when a
// server is given, moves it there afterwards. Options are first collected in any order, then
// checked against each other, so a bad combination ends the run before anything is generated.
// Generation and the move share one try block: a DemoError from either ends with exit code 1,
// while command line mistakes go through Fail and end with 2.
constexpr const char* kUsage =
    "usage: plr_demo --out <folder> --size small|large|custom [--items N] [--ticket-lines M] [--seed S] "
    "[--replace]\n"
    "  small   300 items, 4,000 ticket lines (the host's demo company)\n"
    "  large   100,000 items, 1,000,000 ticket lines (the benchmarks' company)\n"
    "  custom  --items (40 to 1,000,000; default 300) and --ticket-lines (default ten per item)\n"
    "  --replace  replace a company already in the folder\n"
    "  --server   put the company on this PostgreSQL server (libpq URI without the password); the folder\n"
    "             gets a server.ini naming it. --schema: its schema there (default: the folder's name)\n";

// Accepts only a whole string of decimal digits that fits 64 bits. A sign, a space or a value too
// large fails, and so does "4,000", because parsing stops at the comma before the end of the text.
bool ParseNumber(std::string_view text, std::uint64_t& out) {
  if (text.empty()) return false;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

int Fail(const std::string& message) {
  std::cerr << "plr_demo: " << message << "\n" << kUsage;
  return 2;
}

// Moves the company made in `folder` to the server: its files are copied into the schema (all or
// nothing), then the folder's server.ini names the server and its company.db goes.
void MoveToServer(const std::filesystem::path& folder, const std::string& server, const std::string& schema) {
  namespace fs = std::filesystem;
  // Shared by the filesystem calls below, but only the rename's result is read. The later cleanup
  // overwrites it, so the rename's failure is turned into text straight away.
  std::error_code ec;
  // A sibling of the company folder: /tmp/demo gives /tmp/demo.server. Anything left there by an
  // earlier run is cleared first.
  fs::path staging = folder;
  staging += ".server";
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  std::string error;
  plr::data::CopyOptions options;
  plr::data::ServerSettings settings;
  bool ok = plr::data::ServerSettingsFor(folder, server, schema, settings, &error);
  if (ok) {
    options.toServer = settings;
    ok = plr::data::CopyCompany(folder, staging, options, nullptr, &error);
  }
  if (ok) {
    // The settings file moves only after the copy has succeeded, so a failed copy leaves the
    // folder without a new one.
    fs::rename(staging / plr::data::Company::kServerSettingsName,
               folder / plr::data::Company::kServerSettingsName, ec);
    ok = !ec;
    if (!ok) error = "the server settings cannot be written in " + folder.string() + ": " + ec.message();
  }
  fs::remove_all(staging, ec);
  if (!ok) throw plr::demo::DemoError("The company cannot be put on the server: " + error);
  // Reached only once the settings file is in place; every failure above throws first and leaves
  // the local database where it was. A name that does not exist is not an error for remove.
  for (const char* suffix : {"", "-wal", "-shm", "-journal", "-frames"})
    fs::remove(folder / (std::string(plr::data::Company::kDatabaseName) + suffix), ec);
}

}  // namespace

int main(int argc, char** argv) {
  using plr::demo::DemoSize;
  plr::demo::DemoOptions options;
  std::string out, server, schema;
  bool sizeGiven = false;
  bool countsGiven = false;
  for (int a = 1; a < argc; ++a) {
    const std::string_view arg = argv[a];
    // Steps the loop's own index past the value, so the next round does not read it as an option.
    // Returns false when the option is the last argument.
    auto value = [&](std::string_view& v) {
      if (a + 1 >= argc) return false;
      v = argv[++a];
      return true;
    };
    std::string_view v;
    std::uint64_t n = 0;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--out") {
      if (!value(v)) return Fail("--out needs a folder");
      out = std::string(v);
    } else if (arg == "--size") {
      if (!value(v)) return Fail("--size needs small, large or custom");
      sizeGiven = true;
      if (v == "small") {
        options.size = DemoSize::kSmall;
      } else if (v == "large") {
        options.size = DemoSize::kLarge;
      } else if (v == "custom") {
        options.size = DemoSize::kCustom;
      } else {
        return Fail("unknown size \"" + std::string(v) + "\"");
      }
    } else if (arg == "--items") {
      // The range is tested while n still has 64 bits; 4294967296 would otherwise become 0 in the
      // cast below.
      if (!value(v) || !ParseNumber(v, n) || n > 0xFFFFFFFFu) return Fail("--items needs a number");
      options.items = static_cast<std::uint32_t>(n);
      countsGiven = true;
    } else if (arg == "--ticket-lines") {
      if (!value(v) || !ParseNumber(v, n)) return Fail("--ticket-lines needs a number");
      options.ticketLines = n;
      countsGiven = true;
    } else if (arg == "--seed") {
      if (!value(v) || !ParseNumber(v, n)) return Fail("--seed needs a number");
      options.seed = n;
    } else if (arg == "--server") {
      if (!value(v) || v.empty()) return Fail("--server needs a connection string or URI");
      server = std::string(v);
    } else if (arg == "--schema") {
      if (!value(v) || v.empty()) return Fail("--schema needs a name");
      schema = std::string(v);
    } else if (arg == "--replace") {
      options.replace = true;
    } else {
      return Fail("unknown argument \"" + std::string(arg) + "\"");
    }
  }
  if (out.empty()) return Fail("--out is required");
  if (!sizeGiven) return Fail("--size is required");
  // Checked after the loop because --items may come before --size.
  if (countsGiven && options.size != DemoSize::kCustom)
    return Fail("--items and --ticket-lines go with --size custom");
  if (!schema.empty() && server.empty()) return Fail("--schema goes with --server");
  // The server settings are checked before the company is made (the password, the schema's name).
  if (plr::data::ServerSettings settings; !server.empty()) {
    // These settings are dropped; MoveToServer works them out again for the finished folder. A
    // failure here counts as a command line mistake and exits with 2.
    if (std::string why; !plr::data::ServerSettingsFor(out, server, schema, settings, &why)) return Fail(why);
  }

  try {
    const plr::demo::DemoPlan plan = plr::demo::PlanFor(options);
    // Either count is enough: 300 items with 50,000 ticket lines report progress, 300 with 4,000
    // do not.
    const bool verbose = plan.items >= 5000 || plan.ticketLines >= 50000;
    if (verbose) {
      const auto start = std::chrono::steady_clock::now();
      // The start time is captured by value, since the callback outlives this block.
      options.progress = [start](const std::string& line) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("[%7.1f s] %s\n", seconds, line.c_str());
        // Shows each line at once even when the output goes to a pipe or a file.
        std::fflush(stdout);
      };
    }
    const plr::demo::DemoSummary summary = plr::demo::GenerateCompany(out, options);
    // Runs after the summary is complete, so the seconds printed below leave out the copy to the
    // server.
    if (!server.empty()) MoveToServer(summary.folder, server, schema);
    std::int64_t rows = 0;
    for (const auto& [file, count] : summary.rows) rows += count;
    std::printf("Demo company in %s: %u items, %llu ticket lines, %lld rows in %.1f s\n",
                summary.folder.string().c_str(), plan.items,
                static_cast<unsigned long long>(plan.ticketLines), static_cast<long long>(rows),
                summary.seconds);
    return 0;
  } catch (const plr::demo::DemoError& e) {
    std::cerr << "plr_demo: " << e.what() << "\n";
    return 1;
  }
}
