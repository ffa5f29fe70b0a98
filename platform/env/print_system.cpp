#include "platform/env/print_system.h"

#include <cups/cups.h>

#include <iterator>
#include <memory>
#include <string>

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

// Sends the request (taken over) and answers the response when the server answered it with success.
Ipp Ask(ipp_t* request) {
  Ipp response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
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
std::string DefaultQueueName() {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (dest == nullptr) return {};
  std::string name = dest->name != nullptr ? dest->name : "";
  cupsFreeDests(1, dest);
  return name;
}

}  // namespace

std::optional<PrintQueue> FindPrintQueue(const std::string& name) {
  const std::string queue = name.empty() ? DefaultQueueName() : name;
  if (queue.empty()) return std::nullopt;
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               ResourceUri("/printers/" + queue).c_str());
  static const char* const kAttributes[] = {"printer-name", "printer-is-accepting-jobs",
                                            "printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
  const Ipp response = Ask(request);
  if (!response) return std::nullopt;
  PrintQueue found;
  found.name = Text(response.get(), "printer-name");
  if (found.name.empty()) found.name = queue;
  if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    found.accepting = ippGetBoolean(a, 0) != 0;
  found.message = Text(response.get(), "printer-state-message");
  return found;
}

PrintSubmission SubmitPrintFile(const std::string& queue, const std::filesystem::path& pdf,
                                const std::string& title, int copies) {
  cups_option_t* options = nullptr;
  int count = 0;
  count = cupsAddOption("document-format", CUPS_FORMAT_PDF, count, &options);
  count = cupsAddOption("copies", std::to_string(copies < 1 ? 1 : copies).c_str(), count, &options);
  if (copies > 1) {
    count =
        cupsAddOption("multiple-document-handling", "separate-documents-collated-copies", count, &options);
  }
  PrintSubmission submission;
  submission.job =
      cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), pdf.c_str(), title.c_str(), count, options);
  cupsFreeOptions(count, options);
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
  const Ipp response = Ask(request);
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
