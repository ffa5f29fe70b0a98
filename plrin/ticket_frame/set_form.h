// The base of the forms over a ticket file set (ticket, line, assembly, adjustment): the set and its
// files, the OK handling, the title of the request and the steps around the forms they call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/ui/environment.h"
#include "platform/ui/window_manager.h"
#include "plrin/domain/tickets/file_set.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "plrin/domain/tickets/ticket_service.h"

namespace plr::in::tickets {

// Calls `procedure` with `request` in the environment (no response yet) and answers the response it
// left; request and response are cleared after.
template <class F>
int CallWithRequest(int request, F&& procedure) {
  ui::Environment& env = ui::CurrentEnvironment();
  env.SetRequest(request);
  env.SetResponse(ui::response::kNone);
  procedure();
  const int response = env.Response();
  env.SetRequest(ui::request::kNone);
  env.SetResponse(ui::response::kNone);
  return response;
}

class SetForm : public ui::WindowManager {
 public:
  SetForm(std::string procedure, const domain::TicketFileSet& set);

  // ?OK: in view mode the form closes as cancelled; otherwise Ok() runs. Every other control goes
  // to Accepted.
  ui::Level TakeAccepted() final;
  // F2 in an entry paired with a lookup button presses the button (the screen saved first); a key
  // armed on a drop list chooses its entry.
  ui::Level TakeFieldEvent() override;
  // Cancel (the cancel control, or closing the window) of an insert or change asks "Are you sure you
  // want to cancel?" titled "Confirm Cancel" first when the form asks (AskBeforeCancel) and the
  // user's confirm-cancel option is on; true to leave.
  bool ConfirmCancel() override;

 protected:
  virtual void Ok() = 0;
  virtual ui::Level Accepted(int control) = 0;

  // The request in words: `adding` for an insert, `changing` for a change, else "View Record".
  std::string RequestTitle(std::string_view adding, std::string_view changing) const;
  // " in Batch (<id>) <description>" for the batch in the thread's batch buffer.
  static std::string InBatchText();
  // Primes a new record of `file` (its id drawn); false, with the message shown, when it cannot.
  static bool PrimeNew(data::FileManager& file);
  // An insert that closes without completing: what it wrote is to be removed.
  bool InsertAbandoned() const;
  // The end of such an insert: shows the outcome of removing what it wrote, then releases the record
  // primed in `primed`.
  static void DiscardNew(const domain::TicketOutcome& removed, data::FileManager& primed);
  // Leaves a line in the set's line buffer for the line form: the stored line `detailId` for a
  // change (false when it is not on file), a blank line for an insert.
  bool LoadLine(int request, std::uint32_t detailId);

  // The destination kinds of a line, in the order the forms list their controls: a location (any
  // other text too), a job, a piece of equipment, a ledger account.
  enum DestinationKind : std::size_t { kToLocation, kToJob, kToEquipment, kToAccount, kDestinations };
  static DestinationKind DestinationOf(std::string_view type);
  // Shows the control of `controls` (one per destination kind) for `shown` and hides the others.
  void ShowDestinationControl(const char* const (&controls)[kDestinations], DestinationKind shown);

  // The number pad's 1, 5 and decimal point on a destination type drop list choose "Location",
  // "Job" and "Equipment" (the choice is then taken as the list's own).
  void ArmDestinationKeys(const char* typeList);
  // Keys of a drop list that choose one of its entries (then accepted as the list's own choice).
  void ArmChoiceKeys(const char* list, std::initializer_list<std::pair<ui::KeyCode, const char*>> keys);

  // Whether Cancel asks first (see ConfirmCancel); the cancel control is ?CANCEL.
  void AskBeforeCancel(bool asks);

  // Pairs entries with their lookup buttons for F2 (`pairs`: entry, button); call when the window
  // is open. Entries the window lacks are skipped.
  void PairLookups(std::initializer_list<std::pair<const char*, const char*>> pairs);

  const domain::TicketFileSet& set_;
  domain::TicketFiles files_;

 private:
  struct ChoiceKey {
    int list = 0;
    ui::KeyCode key = 0;
    std::string entry;
  };
  std::vector<std::pair<int, int>> lookupButtons_;  // entry, button
  std::vector<ChoiceKey> choiceKeys_;
  bool asksCancel_ = false;
};

}  // namespace plr::in::tickets
