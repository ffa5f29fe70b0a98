// plr_company_probe: a workstation process of its own on an embedded company, for rounds by hand
// beside the host program (several real processes on one company file).
//
//   plr_company_probe check <folder>
//       Opens the company as a workstation does, waits for the check of its file, and says whether it
//       is damaged (the message the user is told) and what the stock invariant finds; once it is
//       closed, what the engine's integrity check says of the file (a plain connection that reads it
//       as it is, the collation and function of the company's indexes given). Exit code 0: sound,
//       the invariant holds and the integrity check says "ok"; 1: damaged or refused; 2: the invariant
//       or the integrity check fails.
//   plr_company_probe save-loop <folder> <milliseconds> [saves]
//       Saves one entry of the user activity log at a time, each committed on its own, one every
//       <milliseconds>, and writes "saved <n>" once each is acknowledged; until killed, or <saves>.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "platform/data/company.h"
#include "platform/data/damage.h"
#include "platform/data/file_manager.h"
#include "platform/data/status.h"
#include "plrin/domain/stock/stock_invariant.h"
#include "suite/plrdata/files/suite.h"
#include "suite/plrdata/schemas.h"
#include "testing/company_file.h"

namespace {

using namespace plr;  // NOLINT(google-build-using-namespace)

int Usage() {
  std::fprintf(stderr,
               "usage: plr_company_probe check <folder>\n"
               "       plr_company_probe save-loop <folder> <milliseconds> [saves]\n");
  return 64;
}

bool OpenCompany(const std::filesystem::path& folder) {
  plrdata::RegisterAllFiles();
  if (data::Company::Open(folder, {.create = false}) != data::Status::kOk) {
    std::printf("refused: %s\n", data::LastError().Message().c_str());
    return false;
  }
  return true;
}

int Check(const std::filesystem::path& folder) {
  if (!OpenCompany(folder)) return 1;
  data::Company::WaitForCheck();
  if (data::Company::Damaged()) {
    std::printf("damaged: %s\n", data::db::DamageMessage().c_str());
    data::Company::Close();
    return 1;
  }
  std::printf("sound\n");
  const in::domain::StockInvariantReport report = in::domain::CheckStockInvariant();
  std::printf("stock invariant: %s (%lld lines, %lld stock rows read)\n", report.ok() ? "holds" : "fails",
              static_cast<long long>(report.linesRead), static_cast<long long>(report.stockRowsRead));
  if (!report.ok()) std::printf("%s\n", report.Text().c_str());
  data::Company::Close();
  const std::string integrity =
      testlib::PlainQuery(folder / data::Company::kDatabaseName, "PRAGMA integrity_check");
  std::printf("integrity_check: %s\n", integrity.c_str());
  return report.ok() && integrity == "ok" ? 0 : 2;
}

int SaveLoop(const std::filesystem::path& folder, int milliseconds, long saves) {
  if (!OpenCompany(folder)) return 1;
  plrdata::USERLOGRecord entry;
  data::FileManager log(plrdata::USERLOGSchema(), entry);
  const std::string pid = std::to_string(::getpid());
  for (long n = 1; saves <= 0 || n <= saves; ++n) {
    log.Clear();
    entry.UserID = "WHS";
    entry.Activity = "save loop";
    entry.Description = "save " + std::to_string(n) + " of process " + pid;
    if (log.TryInsert() != data::Status::kOk) {
      std::printf("refused %ld: %s\n", n, data::LastError().Message().c_str());
      std::fflush(stdout);
      data::Company::Close();
      return 1;
    }
    std::printf("saved %ld\n", n);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  data::Company::Close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string_view command = argv[1];
  const std::filesystem::path folder = argv[2];
  if (command == "check" && argc == 3) return Check(folder);
  if (command == "save-loop" && (argc == 4 || argc == 5))
    return SaveLoop(folder, std::atoi(argv[3]), argc == 5 ? std::atol(argv[4]) : 0);
  return Usage();
}
