// Creation of the demo company: options, the work folder and the move into place.
#include "tools/demo/demo.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/data/company.h"
#include "platform/data/status.h"
#include "suite/plrdata/schemas.h"
#include "tools/demo/builder.h"

namespace plr::demo {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSmallItems = 300;
constexpr std::uint64_t kSmallLines = 4000;
constexpr std::uint32_t kLargeItems = 100000;
constexpr std::uint64_t kLargeLines = 1000000;

const char* SizeName(DemoSize size) {
  switch (size) {
    case DemoSize::kSmall:
      return "small";
    case DemoSize::kLarge:
      return "large";
    case DemoSize::kCustom:
      return "custom";
  }
  return "?";
}

// The company database, the files SQLite keeps beside it while it is open and the checked layer's
// record of what workstations wrote into its log.
const char* const kDatabaseFiles[] = {"company.db", "company.db-wal", "company.db-shm", "company.db-journal",
                                      "company.db-frames"};

void RemoveQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Removes the ready marker of `folder` and its company files (but the database itself with
// `keepDatabase`: a rename replaces it); throws when one cannot be removed.
void RemoveCompanyFiles(const fs::path& folder, bool keepDatabase) {
  std::error_code ec;
  fs::remove(folder / kReadyMarker, ec);
  if (ec) throw DemoError("Cannot remove " + (folder / kReadyMarker).string() + ": " + ec.message());
  for (const char* name : kDatabaseFiles) {
    if (keepDatabase && std::string_view(name) == "company.db") continue;
    fs::remove(folder / name, ec);
    if (ec) throw DemoError("Cannot remove " + (folder / name).string() + ": " + ec.message());
  }
}

// Marks `folder` as holding the generator's company (kept from then on).
void WriteDemoMark(const fs::path& folder) {
  if (fs::exists(folder / kDemoMark)) return;
  std::ofstream out(folder / kDemoMark, std::ios::trunc);
  out << "plrin demo company folder: made again by plr_demo when company.ready is missing\n";
  out.close();
  if (!out) throw DemoError("Cannot write " + (folder / kDemoMark).string());
}

void WriteMarker(const fs::path& folder, const DemoOptions& options, const DemoPlan& plan) {
  const fs::path temp = folder / (std::string(kReadyMarker) + ".tmp");
  {
    std::ofstream out(temp, std::ios::trunc);
    out << "plrin demo company\n"
        << "size: " << SizeName(options.size) << "\n"
        << "items: " << plan.items << "\n"
        << "ticket lines: " << plan.ticketLines << "\n"
        << "seed: " << options.seed << "\n";
    out.close();
    if (!out) {
      RemoveQuietly(temp);
      throw DemoError("Cannot write " + temp.string());
    }
  }
  std::error_code ec;
  fs::rename(temp, folder / kReadyMarker, ec);
  if (ec) {
    RemoveQuietly(temp);
    throw DemoError("Cannot write " + (folder / kReadyMarker).string() + ": " + ec.message());
  }
}

// Removes work folders of earlier runs for the same target whose process is gone (a run that was
// killed leaves its work folder behind; a run still going on keeps its own).
void RemoveStaleWork(const fs::path& parent, const std::string& prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string pid = name.substr(prefix.size());
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
    const auto id = static_cast<pid_t>(std::stol(pid));
    if (::kill(id, 0) != 0 && errno == ESRCH) {
      std::error_code rc;
      fs::remove_all(it->path(), rc);
    }
  }
}

// Reopens the company that was current before the generation (if any).
void Restore(const fs::path& previous) {
  if (!previous.empty()) (void)data::Company::Open(previous, data::CompanyOptions{false});
}

}  // namespace

DemoPlan PlanFor(const DemoOptions& options) {
  DemoPlan plan;
  switch (options.size) {
    case DemoSize::kSmall:
      plan = {kSmallItems, kSmallLines};
      break;
    case DemoSize::kLarge:
      plan = {kLargeItems, kLargeLines};
      break;
    case DemoSize::kCustom:
      plan.items = options.items.value_or(kSmallItems);
      plan.ticketLines = options.ticketLines.value_or(std::uint64_t{10} * plan.items);
      if (plan.items < 40 || plan.items > 1000000) {
        throw DemoError("The number of items must lie between 40 and 1000000 (not " +
                        std::to_string(plan.items) + ").");
      }
      if (plan.ticketLines > 20000000) {
        throw DemoError("The number of ticket lines must not exceed 20000000 (not " +
                        std::to_string(plan.ticketLines) + ").");
      }
      break;
  }
  return plan;
}

DemoSummary GenerateCompany(const fs::path& folder, const DemoOptions& options) {
  const DemoPlan plan = PlanFor(options);
  const auto start = std::chrono::steady_clock::now();
  if (folder.empty()) throw DemoError("No company folder given.");

  std::error_code ec;
  fs::path target = fs::absolute(folder, ec).lexically_normal();
  if (ec) throw DemoError("Cannot use the folder " + folder.string() + ": " + ec.message());
  if (!target.has_filename()) target = target.parent_path();  // "demo/" names the folder "demo"

  const bool existed = fs::exists(target, ec);
  if (existed && !fs::is_directory(target, ec)) throw DemoError(target.string() + " is not a folder.");
  // A demo company whose switch was cut off (marked as the generator's, not ready) is made again.
  const bool halfMade =
      existed && fs::exists(target / kDemoMark, ec) && !fs::exists(target / kReadyMarker, ec);
  if (existed && !options.replace && !halfMade && fs::exists(target / "company.db", ec)) {
    throw DemoError(target.string() +
                    " already holds a company database; remove it or choose another folder.");
  }
  fs::create_directories(target, ec);
  if (ec) throw DemoError("Cannot create the folder " + target.string() + ": " + ec.message());

  // The company is built beside the target and moved in when complete.
  std::string prefix = ".";  // appended step by step: GCC 12 misreads "." + string (-Wrestrict)
  prefix += target.filename().string();
  prefix += ".demo-";
  RemoveStaleWork(target.parent_path(), prefix);
  const fs::path staging = target.parent_path() / (prefix + std::to_string(::getpid()));
  auto cleanUp = [&] {
    fs::remove_all(staging, ec);
    if (!existed) fs::remove(target, ec);  // only when empty: the folder was made here
  };
  fs::remove_all(staging, ec);
  if (!fs::create_directory(staging, ec) || ec) {
    cleanUp();
    throw DemoError("Cannot write in " + target.parent_path().string() + ": " +
                    (ec ? ec.message() : std::string("the work folder exists")));
  }

  const fs::path previous = data::Company::IsOpen() ? data::Company::Folder() : fs::path();
  plrdata::RegisterAllFiles();
  DemoSummary summary;
  summary.folder = target;
  bool movedIn = false;
  bool markMade = false;
  try {
    if (data::Company::Open(staging) != data::Status::kOk) {
      throw DemoError("Cannot create the company database in " + staging.string() + ": " +
                      data::LastError().Description());
    }
    {
      detail::Builder builder(plan, options);
      summary.rows = builder.Run();
    }
    data::Company::Close();

    if (options.progress) options.progress("Moving the company into " + target.string());
    // The switch: the folder is marked as the generator's, loses its ready marker, gets the new
    // database in one rename (an old company is replaced, never removed first) and its marker
    // last. Cut off anywhere, the folder holds a whole database (old or new) or none, and no
    // ready marker: the next run makes it again.
    for (const char* name : kDatabaseFiles) {
      const std::string_view file = name;
      if (file != "company.db" && file != "company.db-frames" && fs::exists(staging / name, ec))
        throw DemoError("The company database in " + staging.string() + " was not closed.");
    }
    WriteMarker(staging, options, plan);
    WriteDemoMark(target);
    markMade = true;
    RemoveCompanyFiles(target, /*keepDatabase=*/true);
    if (options.progress) options.progress("Replacing the company database");
    fs::rename(staging / "company.db", target / "company.db", ec);
    if (ec) throw DemoError("Cannot move the company into " + target.string() + ": " + ec.message());
    movedIn = true;
    detail::WriteItemListDesign(target / kReportDesignFolder / kItemListDesign, target / "company.db");
    {
      std::ofstream id(target / "company.id", std::ios::trunc);
      id << kDemoCompanyId << "\n";
      id.close();
      if (!id) throw DemoError("Cannot write " + (target / "company.id").string());
    }
    if (options.progress) options.progress("Marking the company ready");
    fs::rename(staging / kReadyMarker, target / kReadyMarker, ec);
    if (ec) throw DemoError("Cannot write " + (target / kReadyMarker).string() + ": " + ec.message());
  } catch (const std::exception& e) {
    if (data::Company::IsOpen() && data::Company::Folder() == staging) data::Company::Close();
    // A database moved in without its marker is not a company: take it out again.
    if (movedIn && !fs::exists(target / kReadyMarker, ec)) {
      for (const char* name : kDatabaseFiles) RemoveQuietly(target / name);
    }
    if (markMade && !existed) RemoveQuietly(target / kDemoMark);
    cleanUp();
    Restore(previous);
    if (dynamic_cast<const DemoError*>(&e) != nullptr) throw;
    throw DemoError(std::string("The demo company could not be created: ") + e.what());
  }
  fs::remove_all(staging, ec);
  Restore(previous);
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return summary;
}

}  // namespace plr::demo
