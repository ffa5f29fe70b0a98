/*
 * Runs a private cupsd for a test and administers it with the CUPS command line tools. Start
 * writes the settings into a temporary folder, spawns the server, points CUPS_SERVER at its socket
 * and waits until it takes a connection. The tools and the print system calls reach the server
 * through that variable, so it must stay set while the object lives. Jobs and Document read the
 * spool folder directly instead of asking the server. The destructor ends the process before it
 * restores the variable and removes the folder.
 */
#include "testing/print_server.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/env/print_system.h"

extern char** environ;

namespace plr::testlib {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";
constexpr const char* kCupsreject = "/usr/sbin/cupsreject";
constexpr const char* kCupsPdf = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// Starts a program without waiting for it and answers its process id, or -1. args[0] must be a
// path, as posix_spawn does not search PATH. Input and output go to /dev/null, while standard
// error stays that of the test.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// Waits for the program to end; true only for a normal exit with code 0, so death by a signal
// counts as failure.
bool Run(const std::vector<std::string>& args) {
  const pid_t pid = Spawn(args);
  if (pid < 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether a server listens on the socket.
bool Answers(const std::string& socketPath) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The last byte is held back so that the zeroed structure keeps the path's terminating NUL.
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

bool Write(const fs::path& file, const std::string& text) {
  std::ofstream out(file);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

// Names the first thing found missing. The tools must be executable, while the printer description
// need only be readable.
std::string PrintServer::Missing() {
  for (const char* program : {kCupsd, kLpadmin, kCupsreject}) {
    if (access(program, X_OK) != 0)
      return std::string(program) + " is missing: the package cups is not installed (scripts/install-deps)";
  }
  if (access(kCupsPdf, R_OK) != 0)
    return std::string(kCupsPdf) +
           " is missing: the package printer-driver-cups-pdf is not installed (scripts/install-deps)";
  return {};
}

std::unique_ptr<PrintServer> PrintServer::Start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  if (std::string why = Missing(); !why.empty()) return fail(why);
  // Made before the folder and the process, so that each failure return below lets the destructor
  // clean up what exists by then.
  std::unique_ptr<PrintServer> server(new PrintServer());
  std::string pattern = (fs::temp_directory_path() / "plr-cups-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern holds the real folder name afterwards. It
  // creates the folder with mode 0700, which is why the mode is widened below.
  if (mkdtemp(pattern.data()) == nullptr) return fail("cannot make the print server's folder");
  server->folder_ = pattern;
  // The filters run as the server's own user, which must reach the spool inside.
  ::chmod(pattern.c_str(), 0755);
  const fs::path& f = server->folder_;
  std::error_code ec;
  for (const char* sub : {"spool/tmp", "cache", "state", "log", "out"}) fs::create_directories(f / sub, ec);
  ::chmod((f / "out").c_str(), 0777);
  const std::string socket = (f / "cups.sock").string();
  // PreserveJobFiles and PreserveJobHistory keep the spool files that Jobs and Document read after
  // a job has finished. FileDevice Yes permits the file: devices that AddQueue gives its queues.
  const bool written =
      Write(f / "cupsd.conf", "Listen " + socket +
                                  "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                  "PreserveJobFiles Yes\nPreserveJobHistory Yes\nDirtyCleanInterval 0\n"
                                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                  "</Policy>\n") &&
      Write(f / "cups-files.conf",
            "ServerRoot " + f.string() + "\nRequestRoot " + (f / "spool").string() + "\nTempDir " +
                (f / "spool/tmp").string() + "\nCacheDir " + (f / "cache").string() + "\nStateDir " +
                (f / "state").string() + "\nAccessLog " + (f / "log/access_log").string() + "\nErrorLog " +
                (f / "log/error_log").string() + "\nPageLog " + (f / "log/page_log").string() +
                "\nFileDevice Yes\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
  if (!written) return fail("cannot write the print server's settings");
  // With -f cupsd stays in the foreground, so this process id is the server's own and can be
  // signalled and waited for.
  server->pid_ =
      Spawn({kCupsd, "-f", "-c", (f / "cupsd.conf").string(), "-s", (f / "cups-files.conf").string()});
  if (server->pid_ < 0) return fail("cannot start cupsd");
  // The earlier value is kept before it is overwritten, with a flag to tell a variable that was
  // unset from one that was empty.
  if (const char* was = getenv("CUPS_SERVER")) {
    server->hadServer_ = true;
    server->previousServer_ = was;
  }
  setenv("CUPS_SERVER", socket.c_str(), 1);
  cupsSetServer(nullptr);  // the print system calls read CUPS_SERVER again
  // Ready once it answers on its socket.
  for (int i = 0; i < 600; ++i) {
    // Up to 600 tries with 50 ms between them allow about 30 seconds for the start.
    if (Answers(socket)) return server;
    int status = 0;
    if (waitpid(server->pid_, &status, WNOHANG) == server->pid_) {
      // waitpid has already collected the process, so the id is forgotten and the destructor does
      // not signal it.
      server->pid_ = -1;
      return fail("cupsd ended at its start; see " + (f / "log/error_log").string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fail("cupsd did not answer on its socket");
}

void PrintServer::Pause() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void PrintServer::Resume() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

PrintServer::~PrintServer() {
  if (pid_ > 0) {
    kill(pid_, SIGCONT);  // a paused server takes its SIGTERM only once it runs
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting here means the server has ended before its folder is removed, and leaves no zombie
    // behind.
    waitpid(pid_, &status, 0);
  }
  if (hadServer_) {
    setenv("CUPS_SERVER", previousServer_.c_str(), 1);
  } else {
    unsetenv("CUPS_SERVER");
  }
  cupsSetServer(nullptr);
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

// The tool inherits this process's environment, so CUPS_SERVER leads it to the private server.
bool PrintServer::Admin(const std::vector<std::string>& args) const {
  return Run(args);
}

// After -p, the option -E enables the queue and makes it accept jobs. The queue "a" with 2 copies
// gets the device out/a in the server's folder and copies-default=2.
bool PrintServer::AddQueue(const std::string& name, int defaultCopies) {
  return Admin({kLpadmin, "-p", name, "-E", "-v", "file://" + (folder_ / "out" / name).string(), "-P",
                kCupsPdf, "-o", "copies-default=" + std::to_string(defaultCopies)});
}

bool PrintServer::SetDefault(const std::string& name) {
  return Admin({kLpadmin, "-d", name});
}

bool PrintServer::Reject(const std::string& name, const std::string& reason) {
  return Admin({kCupsreject, "-r", reason, name});
}

// Each job has a control file in the spool, "c" followed by digits: "c00012" gives job 12, while
// "d00012-001" and "tmp" are passed over. A spool that cannot be read gives an empty list.
std::vector<int> PrintServer::Jobs() const {
  std::vector<int> jobs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder_ / "spool", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 1 && name[0] == 'c' &&
        std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      jobs.push_back(std::stoi(name.substr(1)));
  }
  // A folder is listed in no particular order, and ascending job numbers give the oldest first.
  std::sort(jobs.begin(), jobs.end());
  return jobs;
}

// Builds the name of the job's first document, "d00007-001" for job 7, without checking that the
// file exists.
fs::path PrintServer::Document(int job) const {
  char name[32];
  std::snprintf(name, sizeof name, "d%05d-001", job);
  return folder_ / "spool" / name;
}

bool PrintServer::WaitDone(int job) const {
  for (int i = 0; i < 1200; ++i) {
    const env::PrintJobStatus s = env::QueryPrintJob(job);
    // An unknown state counts as not done yet, so the wait goes on. Any other state outside
    // pending and processing ends it, whether or not the job printed.
    if (s.state != env::PrintJobState::kPending && s.state != env::PrintJobState::kProcessing &&
        s.state != env::PrintJobState::kUnknown)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace plr::testlib
