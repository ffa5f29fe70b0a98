#include "host/session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>

#include "platform/core/ini.h"
#include "platform/core/regular_file.h"
#include "platform/core/text.h"
#include "platform/data/company.h"
#include "platform/data/damage.h"
#include "platform/data/transaction.h"
#include "platform/kits/net_trace.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/net_user.h"
#include "suite/plrdata/schemas.h"

namespace plr::host {

namespace {

constexpr const char* kProgramName = "Pallaro";
// How long the login row waits for another user's or program's lock before the session goes read-only.
constexpr std::chrono::milliseconds kLoginWait{2000};

// A failure that means the company cannot be written now (rather than a fault of the session).
bool CannotWrite(const data::ErrorState& e) {
  return e.status() == data::Status::kAccessDenied || e.status() == data::Status::kBusy || !e.Cause().empty();
}

bool IsIdText(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

std::filesystem::path EnvFolder(const char* variable, const char* fallbackUnderHome) {
  if (const char* v = std::getenv(variable); v && *v == '/') return std::filesystem::path(v);
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / fallbackUnderHome;
}

// Puts a folder into a STRING(250) value; false when it does not fit.
template <class T>
bool SetFolder(T& value, const std::filesystem::path& folder, const char* what, std::string* error) {
  const std::string text = folder.string();
  if (core::Utf8Length(text) > T::kWidth) {
    if (error)
      *error = std::string("The ") + what + " " + text + " is too long (more than " +
               std::to_string(T::kWidth) + " characters).";
    return false;
  }
  value = text;
  return true;
}

bool MakeFolder(const std::filesystem::path& folder, bool personal, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    if (error) *error = "The folder " + folder.string() + " cannot be created: " + ec.message() + ".";
    return false;
  }
  if (personal) ::chmod(folder.c_str(), S_IRWXU);
  return true;
}

template <class T>
T Clamped(long v) {
  return static_cast<T>(std::clamp<long>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// The user's preferences, read from the user's USERFILE row (in the record buffer): the options
// every window and report reads as shared values, the window placement and the user font.
void ReadPreferences(const std::filesystem::path& iniFolder, const std::string& user) {
  const auto& u = plrdata::USR;
  auto& glo = plrdata::GLO;
  glo.PRINTPREVIEW = u.PrintPreview;
  glo.PREVIEWZOOM = u.PreviewZoom;
  glo.LISTBOXGREENBAR = u.ListBoxGreenBar;
  glo.AUDIBLEBEEPS = u.AudibleBeeps;
  glo.CONFIRMCANCEL = u.ConfirmCancel;
  glo.LOGUSERACTIVITY = u.LogUserActivity;
  glo.RECORDCOUNTS = u.RecordCounts;
  glo.EASYAUTOENTRY = u.EasyAutoEntry;
  plrdata::PRESERVEWINDOWLOCATIONS = u.PreserveWindowLocations;
  plrdata::STARTX = u.StartX;
  plrdata::STARTY = u.StartY;
  plrdata::OPENMAX = u.OpenMax;
  plrdata::MAXHEIGHT = u.MaxHeight;
  plrdata::AnyFont.Disable = u.FontDisable != 0 || u.FontName.IsBlank() ? 1 : 0;
  plrdata::AnyFont.Fontname = u.FontName;
  plrdata::AnyFont.FontSize = u.FontSize;
  plrdata::AnyFont.FontColor = u.FontColor;
  plrdata::AnyFont.FontCharset = u.FontCharset;
  plrdata::AnyFont.FontStyle = u.FontStyle;
  // The screen position handed to the job search is a workstation setting, not the user's.
  const core::IniFile ini(iniFolder / "Pallaro.ini");
  glo.INCREMENT = static_cast<double>(ini.GetLong("Preferences " + user, "Increment", 0));
}

// The length of the numeric part of the company's cost codes: set up in PLSetup.ini, else the
// length of the first code of the cost code dictionary, else 5.
std::int32_t CostCodeLength(const std::filesystem::path& iniFolder) {
  const core::IniFile setup(iniFolder / "PLSetup.ini");
  const long configured = setup.GetLong("Brookfax Pallaro", "Cost Code Length", 0);
  if (configured > 0 && configured <= 10) return static_cast<std::int32_t>(configured);
  data::FileManager& codes = plrdata::Access.JCCODE;
  if (codes.TryFirst("KeyCostCode") == data::Status::kOk && !plrdata::JCD.CostCode.IsBlank()) {
    return static_cast<std::int32_t>(plrdata::JCD.CostCode.Length());
  }
  return 5;
}

// One of the library's trace switches, as the library reads them.
bool IsTraceSwitch(const std::string& a) {
  const kits::NetTraceSwitches s = kits::ParseNetTraceSwitches(std::vector<std::string>{a});
  return s.netnolog || s.nettalklog || s.nettalklogerrors || s.neterrors || s.netall;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine out;
  HostOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out.help = true;
      return out;
    }
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        out.error = a + " needs a value.";
        return false;
      }
      into = args[++i];
      return true;
    };
    std::string v;
    if (a == "--data") {
      if (!value(v)) return out;
      o.data = v;
    } else if (a == "--server") {
      if (!value(o.server)) return out;
    } else if (a == "--schema") {
      if (!value(o.schema)) return out;
    } else if (a == "--user") {
      if (!value(o.user)) return out;
    } else if (a == "--company") {
      if (!value(o.company)) return out;
    } else if (a == "--lib") {
      if (!value(v)) return out;
      o.lib = v;
    } else if (a == "--run") {
      if (!value(o.run)) return out;
    } else if (a == "--request") {
      if (!value(v)) return out;
      if (v != "0" && v != "1" && v != "2" && v != "3" && v != "4" && v != "6") {
        out.error = "--request takes 0, 1, 2, 3, 4 or 6.";
        return out;
      }
      o.request = std::stoi(v);
    } else if (a == "--screenshot") {
      if (!value(v)) return out;
      o.screenshot = v;
    } else if (IsTraceSwitch(a)) {
      o.traceSwitches.push_back(a);
    } else {
      out.error = "Unknown option " + a + ".";
      return out;
    }
  }
  if (o.data.empty() || o.user.empty() || o.company.empty()) {
    out.error = "--data, --user and --company are required.";
    return out;
  }
  if (!o.schema.empty() && o.server.empty()) {
    out.error = "--schema goes with --server.";
    return out;
  }
  if (std::string why; !o.server.empty() && !data::ConnectionWithoutPassword(o.server, &why)) {
    out.error = why;
    return out;
  }
  if (o.user.size() > 3 || !IsIdText(o.user)) {
    out.error = "The user id " + o.user + " is not valid (up to 3 letters or digits).";
    return out;
  }
  if (o.company.size() > 5 || !IsIdText(o.company)) {
    out.error = "The company id " + o.company + " is not valid (up to 5 letters or digits).";
    return out;
  }
  out.options = std::move(o);
  return out;
}

std::string Usage() {
  return "Usage: plrhost --data <company folder> [--server <URI> [--schema <name>]] --user <user id> "
         "--company <company id>\n"
         "               [--lib <libplrin.so>] [--run <procedure> [--request <n>]] [--screenshot "
         "<file.png>]\n"
         "               [/netnolog | /nettalklog | /nettalklogerrors | /neterrors | /netall]\n"
         "  --data        the company's data folder (it holds company.db, or server.ini naming the server)\n"
         "  --server      the company is on this PostgreSQL server (libpq URI without the password); once\n"
         "                it is found there the data folder's server.ini names it (not for a folder that\n"
         "                holds company.db)\n"
         "  --schema      the company's schema on the server (default: the data folder's name)\n"
         "  --user        the user id of the company's user file\n"
         "  --company     the company id\n"
         "  --lib         the inventory library (default: libplrin.so beside the program)\n"
         "  --run         call one procedure and end (procedure names in any case)\n"
         "  --request     the request handed to that procedure (0, 1, 2, 3, 4 or 6)\n"
         "  --screenshot  save a picture of the first window when it has opened, then end\n"
         "  /net...       the library's trace switches, passed through to it (trace log in the user's "
         "settings folder, $XDG_CONFIG_HOME/plrin)\n";
}

std::string CompanyIdOf(const std::filesystem::path& dataFolder, std::string* refused) {
  // Read only when it is a regular file of a settings file's size: a pipe or a device in its place
  // would hold the open up.
  std::string text, why;
  if (core::ReadRegularFile(dataFolder / kCompanyIdFile, text, why, core::IniFile::kMaxBytes) ==
      core::FileRead::kRefused) {
    if (refused != nullptr) *refused = why;
    return {};
  }
  const std::string line = text.substr(0, text.find('\n'));
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : core::Clip(line.substr(first));
}

HostFolders DefaultFolders(const std::filesystem::path& programFolder) {
  HostFolders f;
  f.appData = EnvFolder("XDG_DATA_HOME", ".local/share") / "plrin";
  f.ini = EnvFolder("XDG_CONFIG_HOME", ".config") / "plrin";
  f.help = programFolder / "help";
  return f;
}

std::filesystem::path PdfFolder(const HostFolders& folders) {
  return folders.appData / "PDF";
}

Session::~Session() {
  Close();
}

bool Session::Open(const HostOptions& options, const HostFolders& folders, std::string* error) {
  Close();
  std::error_code ec;
  const std::filesystem::path data =
      std::filesystem::weakly_canonical(std::filesystem::absolute(options.data), ec);
  // --server: the company on that server, named in the folder's server.ini once it was found there.
  // A company of the folder's own is never hidden behind it.
  std::optional<data::ServerSettings> server;
  if (!ec && !options.server.empty()) {
    if (std::filesystem::exists(data / data::Company::kDatabaseName, ec)) {
      if (error)
        *error = options.data.string() + " holds a company of its own (" + data::Company::kDatabaseName +
                 "); --server would hide it. Start without --server, or copy the company to the server "
                 "with plr_company copy into another folder.";
      return false;
    }
    data::ServerSettings settings;
    if (!data::ServerSettingsFor(data, options.server, options.schema, settings, error)) return false;
    server = settings;
  }
  if (ec) {
    if (error) *error = "The data folder " + options.data.string() + " cannot be used: " + ec.message() + ".";
    return false;
  }
  // What is missing, or may not be read, is said with what to do about it.
  const std::string makeDemo = "|Make a demo company there with: plr_demo --out " + data.string();
  const std::string askAccess = "|Ask the company's administrator for read and write access to " +
                                data.string() + " and the files in it.";
  auto refuse = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (!server) {
    const std::filesystem::file_status folderStatus = std::filesystem::status(data, ec);
    if (folderStatus.type() == std::filesystem::file_type::not_found)
      return refuse("The data folder " + data.string() + " does not exist." + makeDemo);
    if (ec == std::errc::permission_denied)
      return refuse("The data folder " + data.string() + " cannot be read: permission denied." + askAccess);
    if (ec || !std::filesystem::is_directory(folderStatus))
      return refuse(data.string() + " is not a folder: --data names the company's data folder.");
    if (::access(data.c_str(), R_OK | X_OK) != 0 && errno == EACCES)
      return refuse("The data folder " + data.string() + " cannot be read: permission denied." + askAccess);
    bool holdsCompany = false;
    for (const char* name : {data::Company::kDatabaseName, data::Company::kServerSettingsName})
      holdsCompany = holdsCompany || std::filesystem::is_regular_file(data / name, ec);
    // Server settings that are there but cannot be read (a pipe, a device, a huge file in their
    // place) are named, never taken for a folder without a company.
    if (!holdsCompany) {
      std::string settingsError;
      if (data::ReadServerSettings(data, &settingsError) && !settingsError.empty()) {
        if (settingsError.back() != '.') settingsError += '.';
        return refuse("The company in " + data.string() + " cannot be opened: " + settingsError);
      }
    }
    if (!holdsCompany) return refuse("There is no company in " + data.string() + "." + makeDemo);
  }
  // A company folder that names its company id (the file "company.id") opens under that id only.
  std::string refused;
  const std::string known = CompanyIdOf(data, &refused);
  if (!refused.empty()) return refuse(refused);
  if (!known.empty() && core::Upper(known) != core::Upper(options.company)) {
    if (error)
      *error = "There is no company " + options.company + " in " + options.data.string() +
               ": it holds company " + known + ". Start with --company " + known + ".";
    return false;
  }
  if (!MakeFolder(folders.appData, true, error) || !MakeFolder(folders.ini, true, error) ||
      !MakeFolder(PdfFolder(folders), true, error)) {
    return false;
  }

  plrdata::RegisterAllFiles();
  data::CompanyOptions companyOptions;
  companyOptions.create = false;
  // The sweep of the file's pages begins once the first window is shown (StartCheck).
  companyOptions.checkLater = true;
  companyOptions.server = server;
  // A folder named for a server company is made for its server.ini, and removed again when the
  // company is not found there.
  const bool madeFolder = server && !std::filesystem::exists(data, ec);
  if (madeFolder) std::filesystem::create_directories(data, ec);
  if (data::Company::Open(data, companyOptions) != data::Status::kOk) {
    const data::ErrorState& failure = data::LastError();
    if (madeFolder) std::filesystem::remove_all(data, ec);
    if (failure.status() == data::Status::kFileNotFound && !failure.driverMessage.empty()) {
      // "there is no company in <folder>: <why>"
      std::string text = failure.driverMessage;
      text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      return refuse(text + ".");
    }
    const std::filesystem::path database = data / data::Company::kDatabaseName;
    // A database the user may not read (or write, with a folder it may not write either).
    const bool denied =
        !server && std::filesystem::is_regular_file(database, ec) && ::access(database.c_str(), R_OK) != 0;
    return refuse("The company in " + data.string() + " cannot be opened: " +
                  (denied ? "permission denied on " + database.string() + " (" + failure.Description() +
                                ")." + askAccess
                          : failure.Description() + "."));
  }
  if (server && !data::WriteServerSettings(data, *server, error)) {
    data::Company::Close();
    return false;
  }
  open_ = true;
  auto fail = [this, error](std::string text) {
    if (error) *error = std::move(text);
    Close();
    return false;
  };

  // The user must be a user of the company.
  plrdata::Access.USERFILE.Clear();
  plrdata::USR.UserID = options.user;
  const data::Status userStatus = plrdata::Access.USERFILE.TryFetch("KeyUserID");
  if (userStatus == data::Status::kNotFound) {
    return fail("User " + options.user + " is not a user of company " + options.company + ".");
  }
  if (userStatus != data::Status::kOk) return fail(data::LastError().Message());

  std::string why;
  if (!SetFolder(plrdata::DATAPATH, data, "data folder", &why) ||
      !SetFolder(plrdata::CONTROLPATH, data, "data folder", &why) ||
      !SetFolder(plrdata::APPDATAFOLDER, folders.appData, "folder", &why) ||
      !SetFolder(plrdata::INIPATH, folders.ini, "folder", &why) ||
      !SetFolder(plrdata::PDFPATH, PdfFolder(folders), "folder", &why)) {
    return fail(why);
  }
  plrdata::HELPNAME = folders.help.string();
  plrdata::USERID = options.user;
  plrdata::COMPANYID = options.company;
  plrdata::GNAME = kProgramName;
  plrdata::INREADONLY = plrdata::USR.InventoryReadOnly != 0 ? 1 : 0;
  plrdata::Access.SYSTEMS.Clear();
  if (plrdata::Access.SYSTEMS.SetFileOrder() == data::Status::kOk &&
      plrdata::Access.SYSTEMS.TryNext() == data::Status::kOk && !plrdata::SYS.CompanyName.IsBlank()) {
    plrdata::COMPANYNAME = plrdata::SYS.CompanyName;
  } else {
    plrdata::COMPANYNAME = options.company;
  }
  ReadPreferences(folders.ini, options.user);
  plrdata::COSTCODELEN = CostCodeLength(folders.ini);
  plrdata::JOBIDLEN = static_cast<std::int32_t>(decltype(plrdata::JCHEADERRecord::JobID)::kWidth);

  // Logged in: a NETUSER row for this user and company, stamped with its lease and renewed while the
  // session lives (Renew). A row already there from a live session of the same user stays as it is
  // and is not ours to remove; rows of sessions that are gone (stale leases) are cleared first.
  // A company found damaged (a finding stands) opens read-only. The login does not wait for the
  // sweep of the file's pages: the pages it changes are verified as they are read, and damage the
  // sweep finds later makes the session read-only then (CheckJudged).
  if (data::Company::Damaged()) return OpenReadOnly(data::db::DamageMessage());
  // A short wait: a company another program keeps locked is opened for looking rather than not at all.
  plrdata::NETUSERRecord row;
  data::FileManager logins(plrdata::NETUSERSchema(), row);
  data::Transaction tx({logins}, kLoginWait);
  data::Status s = tx.StartStatus();
  if (s == data::Status::kOk && plrdata::ClearStaleNetUsers(options.company, plrdata::NetUserClock()) < 0)
    s = data::LastError().status();
  bool inserted = false;
  if (s == data::Status::kOk) {
    row.UserID = options.user;
    row.CompanyID = options.company;
    s = logins.TryFetch("KeyUserCompany");
    if (s == data::Status::kNotFound) {
      logins.Clear();
      row.UserID = options.user;
      row.CompanyID = options.company;
      row.Renewed = plrdata::NetUserClock();
      s = logins.TryInsert();
      inserted = s == data::Status::kOk;
    }
  }
  if (s == data::Status::kOk) s = tx.Commit();
  if (s != data::Status::kOk) {
    const data::ErrorState failure = data::LastError();
    tx.Rollback();
    if (!CannotWrite(failure)) return fail(failure.Message());
    return OpenReadOnly(failure.Cause().empty() ? failure.Description() : failure.Cause());
  }
  loggedIn_ = inserted;
  return true;
}

bool Session::Renew() {
  if (!loggedIn_) return true;
  plrdata::NETUSERRecord row;
  data::FileManager logins(plrdata::NETUSERSchema(), row);
  data::Transaction tx({logins}, kLoginWait);
  if (!tx.Started()) return false;
  row.UserID = plrdata::USERID;
  row.CompanyID = plrdata::COMPANYID;
  data::Status s = logins.TryFetch("KeyUserCompany");
  row.Renewed = plrdata::NetUserClock();
  if (s == data::Status::kOk) {
    s = logins.TryUpdate();
  } else if (s == data::Status::kNotFound) {  // cleared while this clock was behind: written again
    row.UserID = plrdata::USERID;
    row.CompanyID = plrdata::COMPANYID;
    s = logins.TryInsert();
  }
  if (s == data::Status::kOk) s = tx.Commit();
  return s == data::Status::kOk;
}

void Session::StartCheck(std::function<void()> judged) {
  if (open_) data::Company::StartCheck(std::move(judged));
}

bool Session::CheckJudged() {
  if (!open_ || !data::Company::Damaged() || damageTold_) return false;
  return OpenReadOnly(data::db::DamageMessage());
}

bool Session::OpenReadOnly(const std::string& cause) {
  // Damage known when the session turns read-only (found at the open or by the login) is told now.
  damageTold_ = data::Company::Damaged();
  plrdata::INREADONLY = 1;
  plrdata::COMPANYREADONLY = cause;
  readOnlyNotice_ = "The company cannot be written: " + cause +
                    ".|It is opened read-only: records can be looked at but not changed.";
  return true;
}

void Session::Close() {
  readOnlyNotice_.clear();
  plrdata::COMPANYREADONLY.clear();
  damageTold_ = false;
  if (!open_) return;
  if (loggedIn_) {
    plrdata::Access.NETUSER.Clear();
    plrdata::NET.UserID = plrdata::USERID;
    plrdata::NET.CompanyID = plrdata::COMPANYID;
    if (plrdata::Access.NETUSER.TryFetch("KeyUserCompany") == data::Status::kOk)
      plrdata::Access.NETUSER.TryDelete();
    loggedIn_ = false;
  }
  data::Company::Close();
  open_ = false;
}

}  // namespace plr::host
