/*
 * Picks the environment, prompter and window host that windows use, looking first at the calling
 * thread's overrides, then at the process-wide set, then at built-in defaults. Each of the three
 * falls back by itself, so a thread may override the prompter and still share the process's
 * environment. The default prompter and host throw NoInputError instead of returning. Installed
 * services are held as plain pointers, so their owner keeps them alive until they are withdrawn or
 * their scope ends.
 */
#include "platform/ui/environment.h"

#include "platform/ui/window.h"

namespace plr::ui {
namespace {

// Both values belong to the thread, not to an object: two BasicEnvironments used on one thread see
// the same pair, and a new one does not start from zero.
thread_local int tRequest = 0;
thread_local int tResponse = 0;

class NoPrompter : public Prompter {
 public:
  [[noreturn]] void Fail(const std::string& what) {
    throw NoInputError("the program asks the user (" + what + ") but no prompter is installed");
  }
  int Message(const MessageRequest& r) override { Fail("message \"" + r.text + "\""); }
  int Popup(const PopupMenu&) override { Fail("popup menu"); }
  std::optional<std::string> FileDialog(const FileDialogRequest& r) override {
    Fail("file dialog " + r.title);
  }
  std::optional<core::Date> Calendar(const CalendarRequest&) override { Fail("calendar"); }
  std::optional<std::string> ChoosePrinter(const PrinterRequest&) override { Fail("printer choice"); }
};

class NoHost : public WindowHost {
 public:
  void WaitForInput(Window& window) override {
    throw NoInputError("window " + window.name() + " waits for input but no window host is installed");
  }
};

BasicEnvironment& DefaultEnvironment() {
  static BasicEnvironment env;
  return env;
}
NoPrompter& DefaultPrompter() {
  static NoPrompter p;
  return p;
}
NoHost& DefaultHost() {
  static NoHost h;
  return h;
}

Services gProcess;
thread_local Services tThread;

}  // namespace

int BasicEnvironment::Request() {
  return tRequest;
}
void BasicEnvironment::SetRequest(int request) {
  tRequest = request;
}
int BasicEnvironment::Response() {
  return tResponse;
}
void BasicEnvironment::SetResponse(int response) {
  tResponse = response;
}
void BasicEnvironment::SetProcedureName(std::string_view name) {
  procedureName = std::string(name);
  procedureNames.push_back(procedureName);
}

void SetServices(const Services& services) {
  if (services.environment) gProcess.environment = services.environment;
  if (services.prompter) gProcess.prompter = services.prompter;
  if (services.host) gProcess.host = services.host;
}

void UninstallServices(const Services& services) {
  // Compared first, so that a late withdrawal leaves a service installed since by someone else in
  // place.
  if (services.environment && gProcess.environment == services.environment) gProcess.environment = nullptr;
  if (services.prompter && gProcess.prompter == services.prompter) gProcess.prompter = nullptr;
  if (services.host && gProcess.host == services.host) gProcess.host = nullptr;
}

Environment& CurrentEnvironment() {
  if (tThread.environment) return *tThread.environment;
  if (gProcess.environment) return *gProcess.environment;
  return DefaultEnvironment();
}

Prompter& CurrentPrompter() {
  if (tThread.prompter) return *tThread.prompter;
  if (gProcess.prompter) return *gProcess.prompter;
  return DefaultPrompter();
}

WindowHost& CurrentHost() {
  if (tThread.host) return *tThread.host;
  if (gProcess.host) return *gProcess.host;
  return DefaultHost();
}

// Copies the thread's whole set before changing it. The destructor puts that whole copy back, so
// nested scopes must end in reverse order.
ScopedServices::ScopedServices(const Services& services) : previous_(tThread) {
  if (services.environment) tThread.environment = services.environment;
  if (services.prompter) tThread.prompter = services.prompter;
  if (services.host) tThread.host = services.host;
}

ScopedServices::~ScopedServices() {
  tThread = previous_;
}

}  // namespace plr::ui
