#include "plrin/tickets/set_form.h"

#include <optional>
#include <utility>

#include "platform/ui/prompter.h"
#include "plrin/tickets/ticket_common.h"
#include "suite/plrdata/access.h"

namespace plr::in::tickets {

namespace pd = plr::plrdata;

SetForm::SetForm(std::string procedure, const domain::TicketFileSet& set)
    : WindowManager(std::move(procedure)), set_(set), files_(set) {}

ui::Level SetForm::TakeAccepted() {
  const int c = event().control;
  if (c != Id("?OK")) return Accepted(c);
  if (request() == ui::request::kView) {
    SetResponse(ui::response::kCancelled);
    PostClose();
  } else {
    Ok();
  }
  return ui::Level::kBenign;
}

std::string SetForm::RequestTitle(std::string_view adding, std::string_view changing) const {
  if (request() == ui::request::kInsert) return std::string(adding);
  if (request() == ui::request::kChange) return std::string(changing);
  return "View Record";
}

std::string SetForm::InBatchText() {
  return " in Batch (" + std::to_string(pd::INB.BatchID) + ") " + pd::INB.Description.str();
}

bool SetForm::PrimeNew(data::FileManager& file) {
  if (file.TryPrimeRecord() == data::Status::kOk) return true;
  ui::Message(data::LastError().Message());
  return false;
}

bool SetForm::InsertAbandoned() const {
  return request() == ui::request::kInsert && response() != ui::response::kCompleted;
}

void SetForm::DiscardNew(const domain::TicketOutcome& removed, data::FileManager& primed) {
  ShowOutcome(removed);
  primed.CancelPrime();
}

SetForm::DestinationKind SetForm::DestinationOf(std::string_view type) {
  if (type == "Job") return kToJob;
  if (type == "Equipment") return kToEquipment;
  if (type == "GL Account") return kToAccount;
  return kToLocation;
}

void SetForm::ShowDestinationControl(const char* const (&controls)[kDestinations], DestinationKind shown) {
  ui::Window& w = window();
  for (std::size_t i = 0; i < kDestinations; ++i) {
    if (i == shown) {
      w.Unhide(Id(controls[i]));
    } else {
      w.Hide(Id(controls[i]));
    }
  }
}

bool SetForm::LoadLine(int request, std::uint32_t detailId) {
  if (request != ui::request::kChange) {
    SetLineBuffer(set_, {});
    return true;
  }
  std::optional<domain::TicketLine> line = files_.FetchLine(detailId);
  if (!line) return false;
  SetLineBuffer(set_, *line);
  return true;
}

}  // namespace plr::in::tickets
