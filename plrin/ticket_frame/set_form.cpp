/*
 * Turns the events of the ticket forms into calls of the form's own handlers, and keeps the job,
 * cost code and change order of a line in step. Armed keys and F2 do not act directly: they post
 * an accepted event, which comes back through TakeAccepted. Cost code and change order can each
 * set the other: TakeCostCode ends in FollowCostCodeChangeOrder, and ShowChangeOrderAgain leads
 * back to TakeCostCode. Between them the change order's id travels in the shared variable TEST,
 * which has to be zero again after use, or a later cost code would pick it up.
 */
#include "plrin/ticket_frame/set_form.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/ui/prompter.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/items/jobs.h"
#include "plrin/ticket_frame/line_entry.h"
#include "plrin/ticket_frame/ticket_common.h"
#include "suite/plrdata/access.h"

namespace plr::in::tickets {

namespace pd = plr::plrdata;

// The set is held by reference, so it has to outlive the form.
SetForm::SetForm(std::string procedure, const domain::TicketFileSet& set)
    : WindowManager(std::move(procedure)), set_(set), files_(set) {}

ui::Level SetForm::TakeAccepted() {
  const int c = event().control;
  if (c != Id("?OK")) return Accepted(c);
  if (request() == ui::request::kView) {
    SetResponse(ui::response::kCancelled);
    PostClose();
  } else {
    // Ok's result does not come back here; the form shows success through its response, which
    // ConfirmCancel and InsertAbandoned read.
    Ok();
  }
  return ui::Level::kBenign;
}

void SetForm::PairLookups(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  ui::Window& w = window();
  for (const auto& [entry, button] : pairs) {
    const int e = w.Find(entry);
    const int b = w.Find(button);
    // Find answers 0 for a control the window lacks; half a pair is dropped, so F2 is not armed
    // without a button to press.
    if (e == 0 || b == 0) continue;
    w.Alert(e, ui::key::kF2);
    lookupButtons_.emplace_back(e, b);
  }
}

void SetForm::ArmDestinationKeys(const char* typeList) {
  ArmChoiceKeys(typeList,
                {{ui::key::kPad1, "Location"}, {ui::key::kPad5, "Job"}, {ui::key::kPadPoint, "Equipment"}});
}

// The entry text becomes the list's value as it stands, so on a destination list it must be
// spelled as DestinationOf compares it.
void SetForm::ArmChoiceKeys(const char* list,
                            std::initializer_list<std::pair<ui::KeyCode, const char*>> keys) {
  ui::Window& w = window();
  const int id = w.Find(list);
  if (id == 0) return;
  for (const auto& [key, entry] : keys) {
    w.Alert(id, key);
    choiceKeys_.push_back({id, key, entry});
  }
}

void SetForm::AskBeforeCancel(bool asks) {
  asksCancel_ = asks;
  SetCancelControl(Id("?CANCEL"));
}

bool SetForm::ConfirmCancel() {
  // A form that OK has completed closes without the question; only an unfinished insert or change
  // gets that far.
  if (!asksCancel_ || response() == ui::response::kCompleted) return true;
  if (request() != ui::request::kInsert && request() != ui::request::kChange) return true;
  if (!env().Options().confirmCancel) return true;
  return ui::Message("Are you sure you want to cancel?", "Confirm Cancel", ui::MessageIcon::kQuestion,
                     "&Yes|&No", 2) == 1;
}

// Choice keys are tried before F2, and the first match ends the search. Neither applies in view
// mode, where the event goes on to the base class.
ui::Level SetForm::TakeFieldEvent() {
  const ui::Event& e = event();
  if (e.kind == ui::EventKind::kAlertKey && request() != ui::request::kView) {
    for (const ChoiceKey& k : choiceKeys_) {
      if (k.list != e.control || k.key != e.key) continue;
      window().SetValue(e.control, core::Value(k.entry));
      // Setting the value alone would not run the form's handling of a new choice; the posted
      // event does, as if the user had picked the entry.
      window().Post(ui::EventKind::kAccepted, e.control);
      return ui::Level::kBenign;
    }
  }
  if (e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kF2 && request() != ui::request::kView) {
    for (const auto& [entry, button] : lookupButtons_) {
      if (e.control != entry) continue;
      // The entry has not been accepted yet when F2 arrives, so its typed text is saved first for
      // the lookup to start from.
      window().UpdateAll();
      window().Post(ui::EventKind::kAccepted, button);
      return ui::Level::kBenign;
    }
  }
  return WindowManager::TakeFieldEvent();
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

// The caller has already removed what was written and passes the result; the primed record is
// released even when that removal failed.
void SetForm::DiscardNew(const domain::TicketOutcome& removed, data::FileManager& primed) {
  ShowOutcome(removed);
  primed.CancelPrime();
}

// The comparison is exact: "Job" gives kToJob, while "job" or a blank falls through to
// kToLocation.
SetForm::DestinationKind SetForm::DestinationOf(std::string_view type) {
  if (type == "Job") return kToJob;
  if (type == "Equipment") return kToEquipment;
  if (type == "GL Account") return kToAccount;
  return kToLocation;
}

// The position in the array is the destination kind, so the controls must be listed in enum order:
// kToEquipment is 2, which shows controls[2] and hides 0, 1 and 3.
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

// The id is used only for a change. When that line is not found the buffer keeps its former
// contents, so a caller must not go on to the line form after false.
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

// The order of the checks decides which id is reported when several fail, since the first failure
// ends the loop.
bool AllOnFile(ui::Window& w, std::initializer_list<OnFileCheck> checks) {
  for (const OnFileCheck& c : checks) {
    if (c.onFile) continue;
    ui::Message(std::string(c.what) + " " + core::Clip(c.value) + " is not on file.", "Not On File",
                ui::MessageIcon::kExclamation);
    w.Select(c.control);
    return false;
  }
  return true;
}

std::string CostCodeDescription(const domain::TicketLine& line) {
  if (line.CostCode.IsBlank()) return {};
  const auto budget = domain::JobBudgetLine(line.JobID.str(), line.CostCode.str());
  return budget ? budget->description : std::string();
}

// A code without a budget line is not refused here; TakeCostCode deals with that case before it
// calls this.
bool RefuseInactiveCostCode(const domain::TicketLine& line) {
  if (line.CostCode.IsBlank()) return false;
  const auto budget = domain::JobBudgetLine(line.JobID.str(), line.CostCode.str());
  if (!budget || !budget->inactive) return false;
  ui::Message("Cost Code " + core::Clip(line.CostCode.str()) + " - " + core::Clip(budget->description) +
                  "|has been marked inactive.",
              "Cannot Select Inactive Cost Code", ui::MessageIcon::kHand);
  return true;
}

// The code is completed first because budget lines are searched by the full code. The inactive
// check comes after the lookup, so a code chosen there is tested too. A code still blank passes
// both checks, and the change order is followed only once the code is accepted.
bool TakeCostCode(ui::Window& w, int control, domain::TicketLine& line, char appended,
                  std::string& changeOrderDesc) {
  pd::JOBFIELD = line.JobID;
  line.CostCode = domain::CompleteCostCode(line.CostCode.str(), pd::COSTCODELEN, appended);
  if (!line.CostCode.IsBlank() && !domain::JobBudgetLine(line.JobID.str(), line.CostCode.str()) &&
      !LookUpCostCode(line.JobID, line.CostCode)) {
    // The rejected code stays in the line, which is why OK has to check it again through
    // AllOnFile.
    w.Select(control);
    return false;
  }
  if (RefuseInactiveCostCode(line)) {
    line.CostCode.Clear();
    w.Select(control);
    return false;
  }
  FollowCostCodeChangeOrder(line, changeOrderDesc);
  return true;
}

// --- change orders ---

void NoJobSelected() {
  ui::Message("Please select a job before entering a change order.", "No Job Selected",
              ui::MessageIcon::kInformation);
}

// The number is filled in only when blank, so a caller that wants it refreshed clears it first.
// Without a change order on file, the line's number and cost code stay as they are.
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

bool ShowChangeOrderAgain(ui::Window& w, int costCodeControl, domain::TicketLine& line, char appended,
                          std::string& description, bool entering) {
  // The change order is shown in both cases; testing entering first would skip that in OK's final
  // pass.
  if (!ShowLineChangeOrder(line, description) || !entering) return true;
  // The change order stays with the cost code it gave the line (TEST carries it through).
  pd::TEST = static_cast<std::int32_t>(line.ChangeOrderID);
  const bool kept = TakeCostCode(w, costCodeControl, line, appended, description);
  // A refused code returns before FollowCostCodeChangeOrder has cleared TEST; left there, the id
  // would attach itself to the next accepted cost code.
  pd::TEST = 0;
  return kept;
}

// TEST is used once: with 42 in it the line gets change order id 42 and TEST becomes 0, so the
// next cost code accepted gets id 0.
void FollowCostCodeChangeOrder(domain::TicketLine& line, std::string& description) {
  if (pd::TEST != 0) {
    line.ChangeOrderID = static_cast<std::uint32_t>(pd::TEST);
    pd::TEST = 0;
  } else {
    line.ChangeOrderID = 0;
  }
  line.ChangeOrder.Clear();
  ShowLineChangeOrder(line, description);
}

// For kNoJob and kLookup the typed number and the old id stay in the line; opening the lookup is
// left to the caller.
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
  if (line.CostCode.IsBlank()) return ChangeOrderTyped::kLookup;
  const std::uint32_t id =
      domain::FindChangeOrder(line.JobID.str(), line.ChangeOrder.str(), line.CostCode.str());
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
  // TEST takes the current id in and brings the chosen one back, with 0 leaving the line
  // unchanged. JOBFIELD goes in as the job but returns as the change order number, and
  // REPORTFILTER returns as the cost code.
  pd::TEST = static_cast<std::int32_t>(line.ChangeOrderID);
  pd::JOBFIELD = line.JobID;
  siblings::LOOKUPCHANGEORDER();
  if (pd::TEST == 0) return false;
  line.ChangeOrderID = static_cast<std::uint32_t>(pd::TEST);
  line.ChangeOrder = pd::JOBFIELD.str();
  line.CostCode = pd::REPORTFILTER.str();
  pd::TEST = 0;
  ShowLineChangeOrder(line, description);
  return true;
}

}  // namespace plr::in::tickets
