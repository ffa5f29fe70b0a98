/*
 * Connects a ticket set to the calling thread's files and buffers, and turns failed file steps
 * into StepFailure messages. Check and Fail build on FailureText, which must run before another
 * file call replaces the thread's last error. The search for unposted tickets leaves the thread's
 * header record alone.
 */
#include "plrin/domain/batches/ticket_files.h"

#include <string>

namespace plr::in::batches {

namespace pd = plr::plrdata;

TicketFiles Files(const TicketSet& set) {
  if (set.index == 0) {
    return {pd::Access.INTICKET, pd::INT, pd::Access.INASHD, pd::INAH, "INTicket", "INTkDet", "INAsDet"};
  }
  return {pd::Access.INTICKB, pd::INTB, pd::Access.INASHDB, pd::INAHB, "INTickB", "INTkDetB", "INAsHdB"};
}

std::vector<std::uint32_t> UnpostedTicketIds(const TicketSet& set, std::uint16_t batchId, std::size_t most) {
  pd::INTICKETRecord header;
  data::FileManager headers(set.headerSchema(), header, std::string(set.headerFile));
  std::vector<std::uint32_t> ids;
  // The prefix covers the first key part only, so BatchID has to be set before the walk starts.
  header.BatchID = batchId;
  headers.SetPrefix("KeyBatchID", 1);
  while (ids.size() < most && headers.TryNext() == data::Status::kOk) {
    if (header.Posted == 0) ids.push_back(header.TicketID);
  }
  return ids;
}

void FetchTicket(const TicketFiles& f, std::uint32_t ticketId) {
  f.headers.Clear();
  f.header.TicketID = ticketId;
  Check(f.headers.TryFetch("KeyTicketID"), std::string("Getting ") + f.headerLabel);
}

std::string FailureText(const std::string& actionAndFile) {
  const auto& e = data::LastError();
  // The text recorded with the error wins, then the general text of its code, then "Error".
  std::string text = e.text.empty() ? std::string(data::ErrorText(e.code)) : e.text;
  if (text.empty()) text = "Error";
  return text + " " + actionAndFile;
}

void Fail(const std::string& actionAndFile) {
  throw StepFailure{FailureText(actionAndFile)};
}

void Check(data::Status s, const std::string& actionAndFile) {
  if (s != data::Status::kOk) Fail(actionAndFile);
}

}  // namespace plr::in::batches
