// plr_company: moves a company between the embedded database and a database server, and writes the
// page checksums of an embedded company again after another program wrote it.
//
//   plr_company copy --from <data folder> --to <data folder> [--server <URI> [--schema <name>]]
//   plr_company restamp [--yes] <data folder>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/company.h"
#include "platform/data/copy.h"
#include "platform/data/sqlite/connection.h"

namespace {

constexpr const char* kUsage =
    "usage: plr_company copy --from <data folder> --to <data folder> [--server <URI> [--schema <name>]]\n"
    "  Copies every file of the company in --from into the company of --to, which must hold none yet,\n"
    "  and the company's other files beside it (its id, settings, report designs and backups).\n"
    "  A data folder whose server.ini names a server keeps its company there; any other keeps\n"
    "  company.db. --server puts the copy on that server (schema: --schema, or the --to folder's\n"
    "  name) and writes the --to folder's server.ini once it is made; it is refused for a folder that\n"
    "  holds company.db. The password is never given here: use a password file of mode 0600 named by\n"
    "  PasswordFile= in server.ini, or the client's own (PGPASSFILE, ~/.pgpass).\n"
    "  The copy is all or nothing; each file's rows are counted and checked on both sides.\n"
    "usage: plr_company restamp [--yes] <data folder>\n"
    "  Writes the page checksums of the folder's company.db again, for an administrator who knows that\n"
    "  another program (the database engine's own shell, a script) changed the file. A page that fails\n"
    "  its checksum is otherwise damage: restore the company from a backup instead. It lists the pages\n"
    "  that fail, with their tables, and asks before it writes anything (--yes: without asking, for\n"
    "  scripts; without --yes and without a terminal to answer on, nothing is written). Only while no\n"
    "  workstation has the company open, and only when the file's structure is sound read without the\n"
    "  checksums; the company can then be written again.\n";

// A wrong command line ends with exit code 2, while a command that was understood but refused,
// declined or failed ends with 1, so a script can tell the two apart.
int Fail(const std::string& message) {
  std::cerr << "plr_company: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("a command is required");
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "restamp") {
    bool yes = false;
    std::string folder;
    for (int a = 2; a < argc; ++a) {
      const std::string_view arg = argv[a];
      if (arg == "--yes") {
        // --yes may stand before or after the folder. One folder is accepted: a second one, an
        // empty argument or anything else that starts with a dash falls through to the unknown
        // argument message.
        yes = true;
      } else if (folder.empty() && !arg.empty() && arg[0] != '-') {
        folder = arg;
      } else {
        return Fail("unknown argument \"" + std::string(arg) + "\"");
      }
    }
    if (folder.empty()) return Fail("restamp needs the company's data folder");
    const std::filesystem::path database = std::filesystem::path(folder) / plr::data::Company::kDatabaseName;
    // The pages listed are accepted as they are now: what they hold stands as sound from then on.
    auto confirm = [&](const std::vector<std::string>& pages) {
      // An empty list still asks for confirmation: it stands for a file that does not carry the
      // mark, not for a file without bad pages, which comes back as kNothingToStamp below.
      if (pages.empty()) {
        std::cout << database.string() << " is not marked as a company with page checksums.\n";
      } else {
        std::cout << "These pages of " << database.string() << " do not match their checksums:\n";
        for (const std::string& page : pages) std::cout << "  " << page << "\n";
        std::cout << "Stamping them accepts what they hold now as sound. Do it only when you know another "
                     "program changed the file; otherwise restore the company from a backup.\n";
      }
      // Tested after the listing, so that a script's output still records which pages were
      // accepted.
      if (yes) return true;
      // Without this test a script's piped input could be read as the answer, or the run could
      // wait for a reply that nobody can give.
      if (::isatty(STDIN_FILENO) == 0) {
        std::cout << "There is no terminal to answer on: run plr_company restamp --yes to stamp them.\n";
        return false;
      }
      std::cout << "Stamp them? [y/N] " << std::flush;
      std::string answer;
      // End of input counts as a no, and so does an empty line or any word but the four spellings
      // below.
      if (!std::getline(std::cin, answer)) return false;
      return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
    };
    std::string error, folded;
    // The callback keeps the question to the user here, apart from the work on the file. Each
    // outcome returns its own exit code, except kRefused, which leaves the switch for the shared
    // error message after it.
    switch (plr::data::sqlite::RestampCompany(database, confirm, &error, &folded)) {
      case plr::data::sqlite::RestampOutcome::kStamped:
        if (!folded.empty()) std::cout << "Folded into " << database.string() << ": " << folded << ".\n";
        std::cout << "The page checksums of " << database.string() << " were written again.\n";
        return 0;
      case plr::data::sqlite::RestampOutcome::kNothingToStamp:
        std::cout << "Every page of " << database.string() << " matches its checksum. Nothing was written.\n";
        return 0;
      // Declining gives exit code 1, so a script does not take an unstamped file for a finished
      // one.
      case plr::data::sqlite::RestampOutcome::kDeclined:
        std::cout << "Nothing was written.\n";
        return 1;
      case plr::data::sqlite::RestampOutcome::kRefused:
        break;
    }
    std::cerr << "plr_company: " << error << "\nNothing was written.\n";
    return 1;
  }
  if (command != "copy") return Fail("unknown command \"" + std::string(command) + "\"");
  std::string from, to, server, schema;
  for (int a = 2; a < argc; ++a) {
    const std::string_view arg = argv[a];
    auto value = [&](std::string& into) {
      // Captures the loop's counter by reference: taking the value also moves the loop past it, or
      // the value would be parsed as an option next. An empty string counts as a missing value.
      if (a + 1 >= argc || argv[a + 1][0] == '\0') return false;
      into = argv[++a];
      return true;
    };
    if (arg == "--from") {
      if (!value(from)) return Fail("--from needs a folder");
    } else if (arg == "--to") {
      if (!value(to)) return Fail("--to needs a folder");
    } else if (arg == "--server") {
      if (!value(server)) return Fail("--server needs a connection string or URI");
    } else if (arg == "--schema") {
      if (!value(schema)) return Fail("--schema needs a name");
    } else {
      return Fail("unknown argument \"" + std::string(arg) + "\"");
    }
  }
  if (from.empty() || to.empty()) return Fail("--from and --to are required");
  // A schema alone would otherwise be dropped without a word, since it is used only while settings
  // for --server are made.
  if (!schema.empty() && server.empty()) return Fail("--schema goes with --server");
  std::string error;
  plr::data::CopyOptions options;
  if (!server.empty()) {
    plr::data::ServerSettings settings;
    // Settled before the copy starts, so unusable settings end the run with nothing copied.
    // Without --server, options.toServer stays as it was constructed.
    if (!plr::data::ServerSettingsFor(to, server, schema, settings, &error)) {
      std::cerr << "plr_company: " << error << "\nNothing was copied.\n";
      return 1;
    }
    options.toServer = settings;
  }
  int shown = -1;
  options.progress = [&shown](int percent) {
    // Prints when the tens digit changes: after 12 was printed, 19 stays silent and 20 prints the
    // next line.
    if (percent / 10 != shown / 10) {
      shown = percent;
      std::printf("%3d %%\n", percent);
      // Output to a pipe or a file is buffered in blocks; the flush makes each step visible while
      // the copy runs.
      std::fflush(stdout);
    }
    return true;
  };
  std::vector<plr::data::CopiedFile> report;
  std::vector<std::string> left;
  if (!plr::data::CopyCompany(from, to, options, &report, &error, &left)) {
    std::cerr << "plr_company: " << error << "\nNothing was copied.\n";
    return 1;
  }
  long long rows = 0;
  for (const auto& f : report) {
    // The casts make the arguments match the printf formats whatever integer types the report
    // uses.
    std::printf("%-24s %10lld rows  checksum %016llx\n", f.table.c_str(), static_cast<long long>(f.rows),
                static_cast<unsigned long long>(f.checksum));
    rows += f.rows;
  }
  std::printf("Copied %zu files, %lld rows, from %s to %s.\n", report.size(), rows, from.c_str(), to.c_str());
  // Files left behind are listed for the user but do not change the exit code.
  if (!left.empty()) {
    std::printf("Not copied from %s:\n", from.c_str());
    for (const std::string& line : left) std::printf("  %s\n", line.c_str());
  }
  return 0;
}
