#include "platform/env/print_system.h"

#include <cups/cups.h>

#include <atomic>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace plr::env {

namespace {

struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

// The address of a resource of the print system the process is set up for ("/printers/<name>",
// "/jobs/<id>"); the server takes "localhost" for itself whatever socket it is reached on.
std::string ResourceUri(const std::string& resource) {
  char uri[HTTP_MAX_URI];
  httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, resource.c_str());
  return uri;
}

std::atomic<long long> patienceMs{20000};

// The slices a wait on the print system is cut into: between two, the caller may give up.
constexpr std::chrono::milliseconds kSlice{250};

// One connection to the print system for one call, every wait on it bounded. libcups calls Waited
// each time a slice passes with nothing to read or write; slices one after another are the
// server's silence, and a slice that begins well after the last one ended means something moved
// in between, so the silence starts again. A silence as long as the patience, or the caller's
// keepWaiting answering false, ends the wait and the request fails.
class Connection {
 public:
  explicit Connection(std::function<bool()> keepWaiting = {}) : keepWaiting_(std::move(keepWaiting)) {
    const auto start = Clock::now();
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         static_cast<int>(PrintSystemPatience().count()), nullptr);
    if (http_ == nullptr) {
      // Refused or absent at once: no print system. Connecting for the whole patience: a silent one.
      silent_ = Clock::now() - start >= PrintSystemPatience();
      return;
    }
    httpSetTimeout(http_, std::chrono::duration<double>(kSlice).count(), &Connection::Waited, this);
    lastWait_ = Clock::now();
  }
  ~Connection() {
    if (http_ != nullptr) httpClose(http_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  http_t* get() const { return http_; }
  bool silent() const { return silent_; }
  bool cancelled() const { return cancelled_; }
  void RethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  using Clock = std::chrono::steady_clock;
  static int Waited(http_t*, void* data) {
    Connection& c = *static_cast<Connection*>(data);
    const auto now = Clock::now();
    c.silence_ = now - c.lastWait_ > 2 * kSlice ? Clock::duration(kSlice) : c.silence_ + kSlice;
    // Nothing may be thrown through libcups: what keepWaiting throws ends the wait and is thrown
    // again once the call is back (RethrowFailure).
    bool keep = true;
    try {
      keep = !c.keepWaiting_ || c.keepWaiting_();
    } catch (...) {
      c.failure_ = std::current_exception();
      keep = false;
    }
    if (!keep) {
      c.cancelled_ = true;
      return 0;
    }
    if (c.silence_ >= PrintSystemPatience()) {
      c.silent_ = true;
      return 0;
    }
    c.lastWait_ = Clock::now();
    return 1;
  }

  std::function<bool()> keepWaiting_;
  http_t* http_ = nullptr;
  Clock::time_point lastWait_{};
  Clock::duration silence_{};
  bool silent_ = false;
  bool cancelled_ = false;
  std::exception_ptr failure_;
};

// Sends the request (taken over) and answers the response when the server answered it with success.
Ipp Ask(Connection& c, ipp_t* request) {
  if (c.get() == nullptr) {
    ippDelete(request);
    return nullptr;
  }
  Ipp response(cupsDoRequest(c.get(), request, "/"));
  if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) return nullptr;
  return response;
}

std::string Text(ipp_t* response, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
  if (a == nullptr) return {};
  std::string out;
  for (int i = 0; i < ippGetCount(a); ++i) {
    const char* value = ippGetString(a, i, nullptr);
    if (value == nullptr) continue;
    if (!out.empty()) out += ", ";
    out += value;
  }
  return out;
}

// The default queue's name: the user's own default, else the server's; empty when there is none.
std::string DefaultQueueName(Connection& c) {
  if (c.get() == nullptr) return {};
  cups_dest_t* dest = cupsGetNamedDest(c.get(), nullptr, nullptr);
  if (dest == nullptr) return {};
  std::string name = dest->name != nullptr ? dest->name : "";
  cupsFreeDests(1, dest);
  return name;
}

}  // namespace

std::chrono::milliseconds PrintSystemPatience() {
  return std::chrono::milliseconds(patienceMs.load());
}

void SetPrintSystemPatience(std::chrono::milliseconds patience) {
  patienceMs = patience.count();
}

std::string PrintSystemSilentText() {
  const long long seconds = (PrintSystemPatience().count() + 999) / 1000;
  return "The print system did not answer within " + std::to_string(seconds) +
         (seconds == 1 ? " second." : " seconds.");
}

std::optional<PrintQueue> FindPrintQueue(const std::string& name, std::string* silent) {
  Connection c;
  const std::string queue = name.empty() ? DefaultQueueName(c) : name;
  Ipp response;
  if (!queue.empty() && !c.silent()) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 ResourceUri("/printers/" + queue).c_str());
    static const char* const kAttributes[] = {"printer-name", "printer-is-accepting-jobs",
                                              "printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
    response = Ask(c, request);
  }
  if (c.silent() && silent != nullptr) *silent = PrintSystemSilentText();
  if (!response) return std::nullopt;
  PrintQueue found;
  found.name = Text(response.get(), "printer-name");
  if (found.name.empty()) found.name = queue;
  if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    found.accepting = ippGetBoolean(a, 0) != 0;
  found.message = Text(response.get(), "printer-state-message");
  return found;
}

PrintQueueList ListPrintQueues(std::string* silent) {
  Connection c;
  PrintQueueList list;
  list.defaultName = DefaultQueueName(c);
  Ipp response;
  if (!c.silent()) {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    response = Ask(c, request);
  }
  if (c.silent()) {
    if (silent != nullptr) *silent = PrintSystemSilentText();
    return {};
  }
  if (!response) return list;
  for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a != nullptr;
       a = ippNextAttribute(response.get())) {
    const char* name = ippGetName(a);
    if (name != nullptr && std::string_view(name) == "printer-name" && ippGetString(a, 0, nullptr) != nullptr)
      list.names.emplace_back(ippGetString(a, 0, nullptr));
  }
  return list;
}

PrintSubmission SubmitPrintFile(const std::string& queue, const std::filesystem::path& pdf,
                                const std::string& title, int copies,
                                const std::function<bool()>& keepWaiting) {
  PrintSubmission submission;
  Connection c(keepWaiting);
  if (c.get() == nullptr) {
    submission.error = c.silent() ? PrintSystemSilentText() : "The print system cannot be reached.";
    return submission;
  }
  const std::string resource = "/printers/" + queue;
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               ResourceUri(resource).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_PDF);
  ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", copies < 1 ? 1 : copies);
  if (copies > 1) {
    ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "multiple-document-handling", nullptr,
                 "separate-documents-collated-copies");
  }
  const Ipp response(cupsDoFileRequest(c.get(), request, resource.c_str(), pdf.c_str()));
  c.RethrowFailure();
  if (c.cancelled()) {
    submission.cancelled = true;
    return submission;
  }
  if (c.silent()) {
    submission.error = PrintSystemSilentText() + " The report may still print once it answers.";
    return submission;
  }
  if (response && ippGetStatusCode(response.get()) <= IPP_STATUS_OK_CONFLICTING) {
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER))
      submission.job = ippGetInteger(a, 0);
  }
  if (submission.job == 0) {
    const char* why = cupsLastErrorString();
    submission.error = why != nullptr && *why != '\0' ? why : "the print system gave no reason";
  }
  return submission;
}

PrintJobStatus QueryPrintJob(int job) {
  PrintJobStatus status;
  if (job <= 0) return status;
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
               ResourceUri("/jobs/" + std::to_string(job)).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  static const char* const kAttributes[] = {"job-state", "job-state-reasons", "copies"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
  Connection c;
  const Ipp response = Ask(c, request);
  if (!response) return status;
  if (ipp_attribute_t* a = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM)) {
    switch (ippGetInteger(a, 0)) {
      case IPP_JSTATE_PENDING:
        status.state = PrintJobState::kPending;
        break;
      case IPP_JSTATE_HELD:
        status.state = PrintJobState::kHeld;
        break;
      case IPP_JSTATE_PROCESSING:
        status.state = PrintJobState::kProcessing;
        break;
      case IPP_JSTATE_STOPPED:
        status.state = PrintJobState::kStopped;
        break;
      case IPP_JSTATE_CANCELED:
        status.state = PrintJobState::kCancelled;
        break;
      case IPP_JSTATE_ABORTED:
        status.state = PrintJobState::kAborted;
        break;
      case IPP_JSTATE_COMPLETED:
        status.state = PrintJobState::kCompleted;
        break;
      default:
        break;
    }
  }
  if (ipp_attribute_t* a = ippFindAttribute(response.get(), "copies", IPP_TAG_INTEGER))
    status.copies = ippGetInteger(a, 0);
  status.reasons = Text(response.get(), "job-state-reasons");
  return status;
}

}  // namespace plr::env
