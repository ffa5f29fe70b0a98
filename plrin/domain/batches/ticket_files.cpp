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

void Fail(const std::string& actionAndFile) {
  const auto& e = data::LastError();
  std::string text = e.text.empty() ? std::string(data::ErrorText(e.code)) : e.text;
  if (text.empty()) text = "Error";
  throw StepFailure{text + " " + actionAndFile};
}

void Check(data::Status s, const std::string& actionAndFile) {
  if (s != data::Status::kOk) Fail(actionAndFile);
}

}  // namespace plr::in::batches
