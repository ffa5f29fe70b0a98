// UpdateINBatch: the form of one batch, opened by both batch lists. The batch id is checked (1 to
// 65533, not the id of another batch) before anything is saved; a new batch takes the manual-order
// position after the last one; a changed id takes the batch's unposted tickets of both file sets
// with it, in the transaction that saves the batch.
#include <memory>

#include "platform/ui/data_adapter.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_manager.h"
#include "plrin/domain/batches/batch_rules.h"
#include "plrin/frame/form_keys.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/text_case.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in {

// Edits one batch record in place in the shared buffer pd::INB. The window turns the security text
// into its stored number and checks the id, then passes the save to the base window, whose primary
// record is a BatchRecord that sends inserts and changes to the batch rules. Because typing
// overwrites the buffer, the id as opened is kept aside, once in the window for the check and once
// in the record for the update.
void RegisterBatchWindows();

namespace {

namespace pd = plr::plrdata;
using ui::Level;

// The position of a text is the value stored in Secure: 0, 1 or 2. Init reads by position and
// saving searches by text, so a new order would change the meaning of stored batches.
const char* const kSecurityTexts[] = {"Allow access to other users", "Disallow access to other users",
                                      "Hide from other users"};

ui::BindingPtr BatchField(std::string_view field) {
  return ui::BindField(pd::INBATCHSchema(), field, &pd::INB);
}

// The batch record: saved through the batch rules (id check, order position, tickets moved).
class BatchRecord : public ui::FileManagerRecord {
 public:
  BatchRecord() : FileManagerRecord(pd::Access.INBATCH) {}
  // The id is copied because the form edits pd::INB itself: once 12 is typed over 5, only oldId_
  // still tells the rules which batch is being changed.
  void TakeSnapshot() override {
    FileManagerRecord::TakeSnapshot();
    asRead_ = pd::Access.INBATCH.Snapshot();
    oldId_ = pd::INB.BatchID;
  }
  Result Insert(std::string* error) override { return Outcome(batches::InsertBatch(pd::INB), error); }
  Result Update(std::string* error) override {
    return Outcome(batches::ChangeBatch(pd::INB, oldId_, asRead_), error);
  }

 private:
  // A conflict is recognised by its exact message text; any other failure returns its message
  // through `error`.
  static Result Outcome(const batches::Outcome& o, std::string* error) {
    if (o.ok) return Result::kOk;
    if (o.message == "Record Changed") return Result::kChanged;
    if (error != nullptr) *error = o.message;
    return Result::kError;
  }
  data::RecordImage asRead_;
  std::uint16_t oldId_ = 0;
};

class UpdateINBatchWindow : public ui::WindowManager {
 public:
  UpdateINBatchWindow() : WindowManager("UpdateINBatch") {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    RegisterBatchWindows();
    SetPrimary(record_);
    if (OpenWindow("UpdateINBatch") != Level::kBenign) return Level::kFatal;
    ui::Window& w = window();
    SetOkControl(Id("?OK"));
    SetCancelControl(Id("?CANCEL"));
    if (request() == ui::request::kInsert) w.title = "Adding a Batch";
    if (request() == ui::request::kChange) w.title = "Changing a Batch";
    if (request() == ui::request::kView) w.title = "View Record";
    for (const char* c : {"?INB:BATCHID", "?INB:USERID", "?INB:DESCRIPTION", "?INB:DEFAULTDETAILTYPE",
                          "?INB:REINSERT", "?INB:REPEATING", "?INB:FREQUENCY", "?INB:DATELASTPOSTING"}) {
      AddHistoryField(Id(c));
    }
    // A stored value above 2 is shown as the text of 0, and saving then stores 0.
    security_ = kSecurityTexts[pd::INB.Secure <= 2 ? pd::INB.Secure : 0];
    if (pd::INB.Secure != 0 && !(core::Text<10>(pd::USERID.str()) == pd::INB.UserID))
      w.Disable(Id("?DISABLEGROUP"));
    // Looked up once, at opening: a batch holding unposted tickets in either file set keeps its
    // id.
    if (request() == ui::request::kChange && HoldsUnposted(pd::INB.BatchID)) w.Disable(Id("?INB:BATCHID"));
    textCase_.Add(Id("?INB:DESCRIPTION"), "INB:Description");
    keys_.Arm(Id("?OK"));
    w.Display();
    return Level::kBenign;
  }

  void BindControls() override {
    for (const char* f : {"BatchID", "UserID", "Description", "DefaultDetailType", "ReInsert", "Repeating",
                          "Frequency", "DateLastPosting"}) {
      window().Bind(std::string("INB:") + f, BatchField(f));
    }
    window().Bind("LOC:Secure", ui::BindVar(security_));
  }

  void PrimeFields() override {
    pd::INB.UserID = pd::USERID;
    pd::INB.ReInsert = 1;
  }

  Level TakeAccepted() override {
    if (event().control == Id("?LOC:SECURE")) {
      for (std::uint8_t i = 0; i < 3; ++i) {
        if (security_ == kSecurityTexts[i]) pd::INB.Secure = i;
      }
    }
    return WindowManager::TakeAccepted();
  }

 protected:
  bool SaveRecord() override {
    if (request() == ui::request::kView) return true;
    if (request() != ui::request::kDelete) {
      if (RefuseReadOnly()) return false;
      // Translated again here, so the stored value follows the text on the form even when no
      // accepted event came for that field.
      for (std::uint8_t i = 0; i < 3; ++i) {
        if (security_ == kSecurityTexts[i]) pd::INB.Secure = i;
      }
      // On a change the batch's own id is exempt: batch 5 saved again as 5 is no duplicate. An
      // insert passes 0 and exempts none.
      const std::uint16_t except = request() == ui::request::kChange ? oldId_ : 0;
      if (std::string problem = batches::CheckBatchId(pd::INB.BatchID, except); !problem.empty()) {
        ui::Message(problem, "Batch ID", ui::MessageIcon::kExclamation);
        window().Select(Id("?INB:BATCHID"));
        return false;
      }
    }
    return WindowManager::SaveRecord();
  }

  // Runs while pd::INB still holds the id the caller loaded.
  Level PrimeUpdate() override {
    oldId_ = pd::INB.BatchID;
    return WindowManager::PrimeUpdate();
  }

 private:
  static bool HoldsUnposted(std::uint16_t batch) {
    return batches::HoldsUnposted(domain::FirstTicketSet(), batch) ||
           batches::HoldsUnposted(domain::SecondTicketSet(), batch);
  }

  BatchRecord record_;
  TextCaseMenu textCase_{*this};
  FormKeys keys_{*this};
  std::string security_;
  std::uint16_t oldId_ = 0;
};

}  // namespace

// The caller loads the batch into pd::INB before a change and can read the saved id from there
// afterwards.
void UpdateINBatch() {
  UpdateINBatchWindow().Run();
}
PLRIN_PROCEDURE(UpdateINBatch);

}  // namespace plr::in
