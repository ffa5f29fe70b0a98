// The host's command line and the user's session: the company opened, the user's values put into
// the shared values of the data library, the user recorded as logged in.
//
//   plrhost --data <folder> --user <id> --company <id> [--lib <libplrin.so>] [--run <Procedure>]
//           [--request <n>] [--screenshot <png>]
//
// Folders (XDG base directories):
//   APPDATAFOLDER  $XDG_DATA_HOME/plrin (~/.local/share/plrin): list exports, spell-check files
//   PDFPATH        APPDATAFOLDER/PDF: the PDF files of reports e-mailed (under each report's name)
//   INIPATH        $XDG_CONFIG_HOME/plrin (~/.config/plrin): "Pallaro.ini", "PLSetup.ini"
//   CONTROLPATH    the company's data folder, shared by every workstation
//   HELPNAME       the folder "help" beside the program
//
// The user's preferences are read from INIPATH/Pallaro.ini, section "Preferences <user id>" (keys
// below with their defaults); the user's rights are read from USERFILE.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plr::host {

struct HostOptions {
  std::filesystem::path data;
  // --server: the company of the data folder is on this server (its server.ini is written once the
  // company was found there; refused for a folder holding company.db); --schema: its schema there
  // (default: the folder's name).
  std::string server;
  std::string schema;
  std::string user;
  std::string company;
  std::filesystem::path lib;         // empty: libplrin.so beside the program
  std::string run;                   // a procedure to call instead of showing the menu
  int request = 0;                   // GLOBALREQUEST for --run
  std::filesystem::path screenshot;  // grab the first window into this PNG file, then end
  // The library's trace switches ("/neterrors", ...) as given: the library reads them from the
  // program's arguments when it loads.
  std::vector<std::string> traceSwitches;
};

struct ParsedCommandLine {
  std::optional<HostOptions> options;  // none when the command line is not usable
  std::string error;                   // why (empty with --help)
  bool help = false;
};

// `args` without the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string Usage();

// The file of a company folder naming its company id (first line); the folder opens under that id only.
inline constexpr const char* kCompanyIdFile = "company.id";
// The id the folder names; empty when it names none, or when the file is refused (not a regular
// file, or larger than a settings file may be), with `refused` saying why.
std::string CompanyIdOf(const std::filesystem::path& dataFolder, std::string* refused = nullptr);

struct HostFolders {
  std::filesystem::path appData;
  std::filesystem::path ini;
  std::filesystem::path help;
};
// The folders from the environment (XDG_DATA_HOME, XDG_CONFIG_HOME, HOME) and the program's folder.
HostFolders DefaultFolders(const std::filesystem::path& programFolder);
// The folder of report PDF files (PDFPATH): "PDF" in the application data folder.
std::filesystem::path PdfFolder(const HostFolders& folders);

class Session {
 public:
  Session() = default;
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the company in options.data (which must hold one), checks the user, sets the shared
  // values and records the user as logged in (NETUSER). False with `error` set when it cannot; the
  // company is closed again then. A company that can be read but not written is opened read-only.
  bool Open(const HostOptions& options, const HostFolders& folders, std::string* error);
  // Renews the lease of the logged-in record (every plrdata::kNetUserRenewal while the session lives),
  // writing it again when it was cleared. False when it cannot be written now.
  bool Renew();
  // Begins the sweep of the company file's pages, held at the open so that the first window does not
  // wait for it (the program calls it once its first window is shown). `judged` is called on the
  // sweep's thread once its verdict is known; the program then calls CheckJudged on its own thread.
  void StartCheck(std::function<void()> judged);
  // After the sweep's verdict: a company it found damaged is now open for looking only, as one found
  // damaged at its open (INREADONLY is 1, readOnlyNotice() tells the damage). True when the session
  // has just become read-only for that reason, so that the user is told once.
  bool CheckJudged();
  // Removes the logged-in record this session made and closes the company. Safe to call twice.
  void Close();
  bool open() const { return open_; }
  // Set when the company cannot be written (damaged, read-only, disk full, locked): the session
  // is open for looking only (INREADONLY is 1) and this says why, for the user.
  const std::string& readOnlyNotice() const { return readOnlyNotice_; }

 private:
  bool OpenReadOnly(const std::string& cause);
  bool open_ = false;
  bool loggedIn_ = false;
  bool damageTold_ = false;
  std::string readOnlyNotice_;
};

}  // namespace plr::host
