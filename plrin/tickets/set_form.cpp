/*
 * Shared behaviour for ticket windows that work on one ticket file set, with free functions that
 * keep a line's change order fields in step. The form part turns the window's request (insert,
 * change or view) into titles, OK handling and line loading. The change order functions edit the
 * line passed in and rely on ShowLineChangeOrder to fill in its description, number and cost code.
 * The chosen order's id travels through the global pd::TEST, where zero means no choice.
 */
#include "plrin/tickets/set_form.h"

#include <optional>
#include <utility>

#include "platform/ui/prompter.h"
#include "plrin/domain/items/jobs.h"
#include "plrin/tickets/line_entry.h"
#include "plrin/tickets/ticket_common.h"
#include "suite/plrdata/access.h"

namespace plr::in::tickets {

namespace pd = plr::plrdata;

SetForm::SetForm(std::string procedure, const domain::TicketFileSet& set)
    : WindowManager(std::move(procedure)), set_(set), files_(set) {}

// A view request has nothing to save, so OK closes the window with a cancelled response and Ok()
// is not run.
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

// Text other than the three compared, an empty string included, counts as a location.
SetForm::DestinationKind SetForm::DestinationOf(std::string_view type) {
  if (type == "Job") return kToJob;
  if (type == "Equipment") return kToEquipment;
  if (type == "GL Account") return kToAccount;
  return kToLocation;
}

// The enumerator doubles as the index into controls, so the array must be in DestinationKind
// order.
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

// On false the stored line was not found and the line buffer keeps its earlier content.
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

// --- change orders ---

void NoJobSelected() {
  ui::Message("Please select a job before entering a change order.", "No Job Selected",
              ui::MessageIcon::kInformation);
}

// True means the cost code was changed; false covers both no order and an order whose cost code
// already matches. With 100 on the line and 200 on the order, the first call sets 200 and returns
// true, a second returns false.
bool ShowLineChangeOrder(domain::TicketLine& line, std::string& description) {
  description.clear();
  auto co = domain::ShowChangeOrder(line.ChangeOrderID);
  if (!co) return false;
  description = co->description;
  if (line.ChangeOrder.IsBlank()) line.ChangeOrder = co->number;
  if (line.CostCode == co->costCode) return false;
  line.CostCode = co->costCode;
  return true;
}

void FollowCostCodeChangeOrder(domain::TicketLine& line, std::string& description) {
  if (pd::TEST != 0) {
    line.ChangeOrderID = static_cast<std::uint32_t>(pd::TEST);
    // Reset once taken, or the next cost code change would pick up the same order again.
    pd::TEST = 0;
  } else {
    line.ChangeOrderID = 0;
  }
  // ShowLineChangeOrder fills in only a blank number, so the old one has to go first.
  line.ChangeOrder.Clear();
  ShowLineChangeOrder(line, description);
}

ChangeOrderTyped TakeTypedChangeOrder(domain::TicketLine& line, std::string& description) {
  if (line.ChangeOrder.IsBlank()) {
    line.ChangeOrderID = 0;
    description.clear();
    return ChangeOrderTyped::kCleared;
  }
  if (line.JobID.IsBlank()) {
    NoJobSelected();
    return ChangeOrderTyped::kNoJob;
  }
  // An order is found by job, number and cost code together; without a cost code the line stays as
  // typed and the caller is told to look up.
  if (line.CostCode.IsBlank()) return ChangeOrderTyped::kLookup;
  const std::uint32_t id = domain::FindChangeOrder(line.JobID.str(), line.ChangeOrder.str(), line.CostCode.str());
  if (id == 0) {
    ui::Message("No change orders were found for cost code " + line.CostCode.str() + ".", "Not Found",
                ui::MessageIcon::kInformation);
    line.ChangeOrder.Clear();
    line.ChangeOrderID = 0;
    description.clear();
    return ChangeOrderTyped::kNotFound;
  }
  line.ChangeOrderID = id;
  ShowLineChangeOrder(line, description);
  return ChangeOrderTyped::kFound;
}

bool LookUpChangeOrder(domain::TicketLine& line, std::string& description) {
  if (line.JobID.IsBlank()) {
    NoJobSelected();
    return false;
  }
  pd::TEST = static_cast<std::int32_t>(line.ChangeOrderID);
  pd::JOBFIELD = line.JobID;
  siblings::LOOKUPCHANGEORDER();
  if (pd::TEST == 0) return false;
  line.ChangeOrderID = static_cast<std::uint32_t>(pd::TEST);
  // JOBFIELD carries the job into the lookup and the order's number back, so it must be read after
  // the call.
  line.ChangeOrder = pd::JOBFIELD.str();
  line.CostCode = pd::REPORTFILTER.str();
  pd::TEST = 0;
  ShowLineChangeOrder(line, description);
  return true;
}

}  // namespace plr::in::tickets
