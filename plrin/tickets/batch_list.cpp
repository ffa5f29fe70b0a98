// BrowseINBatch and BrowseINBatchB: the batches of pick tickets with the unposted tickets of the
// highlighted batch, one window for both ticket file sets.
//
// Both lists hold every row (batches in manual order; the unposted tickets of the highlighted
// batch). The tags of the batches belong to this window (BatchTags): the proof listing and the
// posting receive them explicitly, and closing the window releases the user's own claims. Claims
// change only through the conditional updates of the domain (claims.h).
#include "plrin/tickets/batch_list.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "plrin/domain/batches/batch_rules.h"
#include "plrin/domain/batches/claims.h"
#include "plrin/domain/batches/ticket_ops.h"
#include "plrin/domain/posting/handoff.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/list_rows.h"
#include "plrin/frame/list_send_to.h"
#include "plrin/frame/print_menu.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/queue_sort_header.h"
#include "plrin/frame/record_binding.h"
#include "plrin/frame/row_locator.h"
#include "plrin/ticket_frame/posting_window.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/plrmisc.h"
#include "suite/siblings/sendto.h"

namespace plr::in {

// Lists the batches beside the unposted tickets of the highlighted one and runs what a user starts
// from them: tagging, proof, posting, reordering, editing and transfers. LoadBatches reads the
// batch file, FillBatchRows filters and sorts the result into display rows, and LoadTickets
// follows the highlight; actions that change something finish by running one of these again. A
// display row and the entry behind it share a position, which is how a selection is turned into an
// id. The record buffers are shared with the forms and the reads, so actions copy ids first and
// load the buffer just before a form opens.
extern const char* const kBatchWindowDefinitions;

// Called by both lists and by the batch form before they open a window by name. The entry for
// BrowseINBatch stands for the whole text, so the text is added once however often this runs.
void RegisterBatchWindows() {
  auto& registry = ui::ResourceRegistry::Instance();
  if (registry.Find("BrowseINBatch") == nullptr) registry.AddText(kBatchWindowDefinitions, "batches.win");
}

void UpdateINBatch();

namespace {

namespace pd = plr::plrdata;
using batches::TagResult;
using ui::Level;
using ui::MessageIcon;

constexpr int kBatchForm = 1;
constexpr int kTicketForm = 2;
constexpr core::Colour kNone = core::kNoColour;

// A copy of the fields the list needs, because the shared record buffer moves on with each read.
// Owner and security are therefore as of the last LoadBatches; `unposted` selects the bold style.
struct BatchRow {
  std::uint16_t id = 0;
  std::string owner;
  std::string description;
  std::uint8_t secure = 0;
  std::uint8_t repeating = 0;
  std::uint32_t sortId = 0;
  bool unposted = false;
};

struct TicketRow {
  std::uint32_t id = 0;
  std::string number;
  std::string description;
  core::Date date;
  std::uint8_t status = 0;
};

using Rows = ui::RowList;

void GreenBar(std::vector<ui::ListRow>& rows) {
  BandRows(rows, pd::GLO.LISTBOXGREENBAR);
}

std::string CountText(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " Record" : " Records");
}

class BatchListWindow : public ui::WindowManager {
 public:
  // The read-only flag goes to the tags as well, so they can answer a tagging request with
  // kReadOnly.
  explicit BatchListWindow(const domain::TicketFileSet& set)
      : WindowManager(std::string(set.batchProcedure)),
        set_(set),
        tags_(pd::USERID.str(), pd::COMPANYID.str(), pd::INREADONLY != 0) {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    RegisterBatchWindows();
    // Open-maximised is applied below, by the number of batches listed.
    SetIsListWindow(false);
    if (OpenWindow(std::string(set_.batchProcedure)) != Level::kBenign) return Level::kFatal;
    batchList_ = Id("?BROWSE:1");
    ticketList_ = Id("?LIST");
    ui::Window& w = window();
    // The controls point at row lists owned by this object, so Kill has to detach them before it
    // goes.
    w.Ctl(batchList_).list = &batchRows_;
    w.Ctl(ticketList_).list = &ticketRows_;
    // Rows refer to these icons by position, with the blank entry at 0: a batch row uses 1 for
    // untagged and 2 for tagged.
    w.Ctl(batchList_).iconTable = {"", "~checkoff.ico", "~checkon.ico"};
    w.Ctl(ticketList_).iconTable = {"", "~checkoff.ico", "~full.ico", "~partial.ico"};
    ui::CellStyle normal;
    normal.font = ui::Font{"Segoe UI", 9, kNone, 400};
    ui::CellStyle bold = normal;
    bold.font.style = 700;
    // Positions again: FillBatchRows gives style 1 to ordinary batches and style 2, the bold one,
    // to batches with unposted tickets.
    w.Ctl(batchList_).styles = {ui::CellStyle{}, normal, bold};
    AddListClose(Id("?CLOSE"));
    SetProcedure(kBatchForm, UpdateINBatch);
    SetProcedure(kTicketForm, [this] { CallProcedure(set_.ticketProcedure); });
    SetHelpTopic("html/IN_Pick_Tickets.htm");
    // Disabling the buttons does not stop the keys or a double click, so AddTicket and
    // ChangeTicket test for a view request themselves.
    if (request() == ui::request::kView) {
      for (const char* b : {"?INSERTBATCH", "?CHANGEBATCH", "?DELETEBATCH", "?INSERTTICKET", "?CHANGETICKET",
                            "?DELETETICKET"}) {
        w.Disable(Id(b));
      }
    }
    w.Alert(ui::kAltMod | 'I');
    w.Alert(ui::key::kInsert);
    SetUpColumnHeaders();
    // Comes after the header setup, because filling the rows sorts with batchSort_ and aims the
    // locator. No batch is asked for, so the first row is highlighted.
    LoadBatches(0);
    // Open-maximised: for a list of more than 7 batches.
    OpenMaximisedIf([this] { return batchRows_.RowCount() > 7; });
    return Level::kBenign;
  }

  void BindControls() override {
    if (window().Find("?LOC:RECORDCOUNTDISPLAY") != 0) {
      window().Bind("LOC:RecordCountDisplay", ui::BindVar(batchCount_));
      window().Bind("LOC:RecordCountDisplay2", ui::BindVar(ticketCount_));
    }
  }

  // Also runs when Init gave up before a window was open, hence the test before the controls are
  // touched.
  Level Kill() override {
    if (HasWindow()) {
      window().Ctl(batchList_).list = nullptr;
      window().Ctl(ticketList_).list = nullptr;
    }
    // The user's own claims of the tagged batches end with the window.
    tags_.UntagAll();
    ReleaseFormClaim();
    return WindowManager::Kill();
  }

  Level TakeEvent() override {
    // The first event that reaches this window after the ticket form has returned ends the claim
    // taken for that form. With no such claim the call does nothing.
    ReleaseFormClaim();
    const ui::Event& e = event();
    // Handles a posting whose end is noticed only when this window gets the focus back; Post
    // handles one that is done on return. Resetting POSTTYPE makes sure that one posting is
    // answered once.
    if (e.kind == ui::EventKind::kGainFocus && pd::POSTTYPE == pd::kPostingDone) {
      pd::POSTTYPE = 0;
      tags_.UntagAll();
      LoadBatches(CurrentBatchId());
    }
    // Insert and Alt+I add wherever the focus is (the key comes with the focused control).
    if (e.kind == ui::EventKind::kAlertKey && (e.key == (ui::kAltMod | 'I') || e.key == ui::key::kInsert)) {
      AddTicket();
      return Level::kBenign;
    }
    return WindowManager::TakeEvent();
  }

  Level TakeNewSelection() override {
    if (event().control == batchList_) {
      // The marks are ticket ids of the batch just left. They go before LoadTickets, which uses
      // them for the filter and for the marked rows.
      ticketMarks_.clear();
      LoadTickets();
      // A click in the tag column tags as Space does.
      if (event().IsClickInColumn(1)) ToggleTag();
    }
    return WindowManager::TakeNewSelection();
  }

  Level TakeFieldEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey) {
      if (e.control == batchList_ && e.key == ui::key::kMouseLeft2) ChangeBatch();
      if (e.control == batchList_ && e.key == ui::key::kSpace) ToggleTag();
      if (e.control == batchList_ && e.key == ui::key::kMouseRight) BatchPopup();
      if (e.control == ticketList_ && e.key == ui::key::kMouseLeft2) ChangeTicket();
      // Space on the ticket list tags the highlighted batch, as on the batch list.
      if (e.control == ticketList_ && e.key == ui::key::kSpace) ToggleTag();
      if (e.control == ticketList_ && e.key == ui::key::kMouseRight) TicketPopup();
      if (e.control == Id("?PROOFLIST") && e.key == ui::key::kMouseRight) ProofPopup();
      // Space on the proof button tags the highlighted batch, as on the lists; it prints nothing.
      if (e.control == Id("?PROOFLIST") && e.key == ui::key::kSpace) ToggleTag();
    }
    // For a drop the event's key carries the modifier keys, from which Drop tells a copy from a
    // move.
    if (e.kind == ui::EventKind::kDrop && e.control == batchList_ && e.dragId == "List") Drop(e.row, e.key);
    return WindowManager::TakeFieldEvent();
  }

  Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?INSERTBATCH"))
      AddBatch();
    else if (c == Id("?CHANGEBATCH"))
      ChangeBatch();
    else if (c == Id("?DELETEBATCH"))
      DeleteBatch();
    else if (c == Id("?DASTAG"))
      ToggleTag();
    else if (c == Id("?DASTAGALL"))
      TagAll();
    else if (c == Id("?DASUNTAGALL"))
      UntagAll();
    else if (c == Id("?DASREVTAG"))
      RevTags();
    else if (c == Id("?DASSHOWTAG"))
      ShowTags();
    else if (c == Id("?PROOFLIST"))
      Proof();
    else if (c == Id("?POST"))
      Post();
    else if (c == Id("?MOVEUP"))
      Order(batches::MoveType::kUp);
    else if (c == Id("?MOVEDOWN"))
      Order(batches::MoveType::kDown);
    else if (c == Id("?MOVEBEGIN"))
      Order(batches::MoveType::kTop);
    else if (c == Id("?MOVEEND"))
      Order(batches::MoveType::kBottom);
    else if (c == Id("?RESTORECUSTOMSORT")) {
      // With the header order dropped, the rows keep the KeySortID order in which LoadBatches
      // reads them.
      batchSort_.Reset();
      LoadBatches(CurrentBatchId());
    } else if (c == Id("?INSERTTICKET"))
      AddTicket();
    else if (c == Id("?CHANGETICKET"))
      ChangeTicket();
    else if (c == Id("?DELETETICKET"))
      DeleteTicket();
    else if (c == Id("?COPYSELECTED"))
      Pending("Copy");
    else if (c == Id("?MOVESELECTED"))
      Pending("Move");
    else if (c == Id("?PASTEITEMS"))
      Paste();
    else if (c == Id("?SENDTO"))
      SendTo();
    else if (c == Id("?TRAINING"))
      Training();
    return WindowManager::TakeAccepted();
  }

 private:
  // --- rows ---

  std::uint16_t CurrentBatchId() {
    // Returns 0 when nothing is highlighted, and callers treat 0 as no batch.
    const BatchRow* b = CurrentBatch();
    return b != nullptr ? b->id : 0;
  }
  // The pointer leads into shownBatches_ and dies with the next FillBatchRows. Copy what is needed
  // before anything that can refill the list.
  const BatchRow* CurrentBatch() { return SelectedEntry(window(), batchList_, shownBatches_); }
  std::uint32_t CurrentTicketId() {
    const TicketRow* t = SelectedEntry(window(), ticketList_, tickets_);
    return t != nullptr ? t->id : 0;
  }
  // Holds the batches on display, not all on file: with the tag filter on, Tag All and Reverse
  // leave the hidden ones alone.
  std::vector<std::uint16_t> ListedBatchIds() const {
    std::vector<std::uint16_t> ids;
    for (const BatchRow& b : shownBatches_) ids.push_back(b.id);
    return ids;
  }

  bool HasUnposted(std::uint16_t batch) { return batches::HoldsUnposted(set_, batch); }

  // Header clicks order the lists (the second set's batch list too; its tag and repeating columns
  // stay in the manual order): no sort colours, and the chosen order is not kept. Both lists fit
  // their columns on a divider double click.
  void SetUpColumnHeaders() {
    // The names stand in the order of the row's cells, and an empty name marks a column without an
    // order. The ticket names take the set's prefix because the two sets use different headers.
    const std::string prefix(set_.headerPrefix);
    if (set_.index != 0) {
      batchSort_.LISTCONTROL = batchList_;
      batchSort_.Init({"", "INB:BatchID", "", "INB:Description"}, nullptr);
      batchSort_.USESORTCOLORS = 0;
    }
    ticketSort_.LISTCONTROL = ticketList_;
    ticketSort_.Init({"", prefix + ":TicketNumber", prefix + ":Description", prefix + ":Date"}, nullptr);
    ticketSort_.USESORTCOLORS = 0;
    sizer_.Init();
    sizer_.AddListBox(batchList_);
    sizer_.AddListBox(ticketList_);
    // Typing on a list locates in it; Space stays the tag key of both lists.
    batchLocator_.Arm(batchList_, {ui::key::kSpace});
    ticketLocator_.Arm(ticketList_, {ui::key::kSpace});
  }

  // The batch list locates on the manual order (the second set's as it is typed, the first set's by
  // each character); the ticket list, ranged to one batch, on its batch id by each character. A
  // column order chosen in a list's header moves its locator to that column.
  core::Value LocatorBatchValue(std::size_t row, std::string_view field) const {
    if (row >= shownBatches_.size()) return {};
    const BatchRow& b = shownBatches_[row];
    // Caught here because BatchValue answers any field it does not know with the description.
    if (field == "INB:SORTID") return core::Value(std::int64_t{b.sortId});
    return BatchValue(b, field);
  }

  core::Value LocatorTicketValue(std::size_t row, std::string_view field) {
    if (row >= tickets_.size()) return {};
    // Every listed ticket belongs to the highlighted batch, so all rows give the same value here.
    // The test is on the ending because the prefix depends on the file set.
    if (field.ends_with(":BATCHID")) {
      const BatchRow* b = CurrentBatch();
      return core::Value(std::int64_t{b != nullptr ? b->id : 0});
    }
    return TicketValue(tickets_[row], field);
  }

  // Used for sorting and for locating. The id is returned as a number, so that 9 comes before 10;
  // as text it would come after.
  static core::Value BatchValue(const BatchRow& b, std::string_view field) {
    if (field == "INB:BATCHID") return core::Value(static_cast<std::int32_t>(b.id));
    return core::Value(b.description);
  }

  static core::Value TicketValue(const TicketRow& t, std::string_view field) {
    // Field names are matched by their ending, which lets one function serve both file sets. The
    // date goes out as its day number, so it sorts by time and not by its printed form.
    if (field.ends_with(":TICKETNUMBER")) return core::Value(t.number);
    if (field.ends_with(":DATE")) return core::Value(static_cast<std::int32_t>(t.date.value));
    return core::Value(t.description);
  }

  // Reads every batch again and highlights `keep` (the first batch when it is gone).
  void LoadBatches(std::uint16_t keep) {
    batches_.clear();
    auto& file = pd::Access.INBATCH;
    file.Clear();
    file.SetOrder("KeySortID");
    while (file.TryNext() == data::Status::kOk) {
      BatchRow b;
      b.id = pd::INB.BatchID;
      b.owner = pd::INB.UserID.str();
      b.description = pd::INB.Description.str();
      b.secure = pd::INB.Secure;
      b.repeating = pd::INB.Repeating;
      b.sortId = pd::INB.SortID;
      batches_.push_back(b);
    }
    // Done after the batch file has been read to its end, so that the ticket lookups do not come
    // between two reads of it.
    for (BatchRow& b : batches_) b.unposted = HasUnposted(b.id);
    FillBatchRows(keep);
  }

  // Works from batches_ without reading the batch file, which is enough when only the tags, the
  // filter or the column order changed. A batch to keep that is filtered out loses the highlight
  // to the first row: under "Showing Tagged", untagging the highlighted batch does this.
  void FillBatchRows(std::uint16_t keep) {
    shownBatches_.clear();
    for (const BatchRow& b : batches_) {
      const bool tagged = tags_.Contains(b.id);
      // Filter 1 drops the untagged batches, filter 2 drops the tagged ones, and 0 keeps all.
      if ((showTags_ == 1 && !tagged) || (showTags_ == 2 && tagged)) continue;
      shownBatches_.push_back(b);
    }
    // Sorting comes before the rows are built, since a selected row is looked up in shownBatches_
    // by its position.
    batchSort_.SortRows(shownBatches_, BatchValue);
    batchLocator_.Aim(batchSort_.order());
    batchRows_.rows.clear();
    // Selections count from 1, with 0 for an empty list. A batch to keep at index 3 gives
    // selection 4.
    int select = shownBatches_.empty() ? 0 : 1;
    for (std::size_t i = 0; i < shownBatches_.size(); ++i) {
      const BatchRow& b = shownBatches_[i];
      ui::ListRow row;
      row.cells.resize(4);
      const bool tagged = tags_.Contains(b.id);
      row.cells[0].tip = tagged ? "*" : "";  // the tag mark (shown by the icon)
      row.cells[0].icon = tagged ? 2 : 1;
      row.cells[1].text = ui::FormatValue(core::Value(core::Decimal(b.id)), "@n_6");
      row.cells[2].text = b.repeating != 0 ? "R" : "";
      row.cells[3].text = b.description;
      for (int c = 1; c <= 3; ++c) row.cells[static_cast<std::size_t>(c)].style = b.unposted ? 2 : 1;
      batchRows_.rows.push_back(std::move(row));
      if (b.id == keep) select = static_cast<int>(i) + 1;
    }
    GreenBar(batchRows_.rows);
    window().Ctl(batchList_).selected = select;
    batchCount_ = CountText(shownBatches_.size());
    // Must come last: it reads the highlighted batch through the selection set just above.
    LoadTickets();
  }

  // The unposted tickets of the highlighted batch, and the security display.
  void LoadTickets() {
    tickets_.clear();
    ticketRows_.rows.clear();
    const BatchRow* b = CurrentBatch();
    if (b != nullptr) {
      const batches::TicketFiles files = batches::Files(set_);
      data::FileManager& headers = files.headers;
      pd::INTICKETRecord& header = files.header;
      headers.Clear();
      // The id is set after Clear and before SetPrefix, which ranges the read on the first field
      // of the key, so that only tickets of this batch are read.
      header.BatchID = b->id;
      headers.SetPrefix("KeyBatchID", 1);
      while (headers.TryNext() == data::Status::kOk) {
        // Posted tickets stay in the file under the same batch id and are passed over here.
        if (header.Posted != 0) continue;
        // The tag filter keeps the selected tickets only.
        if (ticketFilter_ &&
            std::find(ticketMarks_.begin(), ticketMarks_.end(), header.TicketID) == ticketMarks_.end()) {
          continue;
        }
        tickets_.push_back({header.TicketID, header.TicketNumber.str(), header.Description.str(), header.Date,
                            header.Status});
      }
    }
    // Sorted before the rows are built, for the same reason as the batches: row and entry must
    // share a position.
    ticketSort_.SortRows(tickets_, TicketValue);
    ticketLocator_.Aim(ticketSort_.order());
    for (const TicketRow& t : tickets_) {
      ui::ListRow row;
      row.cells.resize(4);
      // Positions in the ticket list's icon table: status 3 or more gives 2 (full), status 2 gives
      // 3 (partial) and anything lower gives 1 (unchecked). The partial icon has the higher
      // position although its status is lower.
      row.cells[0].icon = t.status >= 3 ? 2 : t.status == 2 ? 3 : 1;
      row.cells[1].text = t.number;
      row.cells[2].text = t.description;
      row.cells[3].text = ui::FormatValue(core::Value(static_cast<std::int32_t>(t.date.value)), "@d1b");
      row.marked = std::find(ticketMarks_.begin(), ticketMarks_.end(), t.id) != ticketMarks_.end();
      ticketRows_.rows.push_back(std::move(row));
    }
    GreenBar(ticketRows_.rows);
    // Each load moves the highlight to the first ticket. A caller that wants to stay on a row has
    // to put the selection back, as MarkTicket does.
    window().Ctl(ticketList_).selected = tickets_.empty() ? 0 : 1;
    ticketCount_ = CountText(tickets_.size());
    // Runs before the Send To button is set, because that button is enabled only if the ticket
    // group is.
    SecurityDisplay();
    if (tickets_.empty())
      window().Disable(Id("?SENDTO"));
    else if (window().IsEnabled(Id("?TICKETGROUP")))
      window().Enable(Id("?SENDTO"));
    const bool counts = pd::GLO.RECORDCOUNTS == 1;
    // The counters are optional in the window definition. BindControls makes the same test before
    // binding them.
    if (window().Find("?LOC:RECORDCOUNTDISPLAY") != 0) {
      for (const char* c : {"?LOC:RECORDCOUNTDISPLAY", "?LOC:RECORDCOUNTDISPLAY2"}) {
        if (counts)
          window().Unhide(Id(c));
        else
          window().Hide(Id(c));
      }
    }
    window().Display();
  }

  // For a batch of another user, security 1 shows the tickets but disables the group, and 2 hides
  // the list as well. The owner gets full use with either value. Each branch sets text, visibility
  // and enabling anew, because the state left by the previously highlighted batch is still on the
  // window.
  void SecurityDisplay() {
    ui::Window& w = window();
    const int group = Id("?TICKETGROUP");
    const BatchRow* b = CurrentBatch();
    const bool other = b != nullptr && !(core::Text<10>(b->owner) == core::Text<10>(pd::USERID.str()));
    if (other && b->secure == 1) {
      w.SetText(group, "Tickets in Highlighted Batch can only be modified by user " + b->owner);
      w.Unhide(ticketList_);
      w.Disable(group);
    } else if (other && b->secure == 2) {
      w.SetText(group, "Tickets in Highlighted Batch can only be viewed by user " + b->owner);
      w.Hide(ticketList_);
      w.Disable(group);
    } else {
      w.SetText(group, "Tickets in Highlighted Batch");
      w.Unhide(ticketList_);
      w.Enable(group);
    }
  }

  // --- claims ---

  void ShowFailure(const std::string& text) { ui::Message(text, "", MessageIcon::kExclamation); }

  // A blank holder means that the batch is free, and the user's own claim does not count as
  // another's.
  bool ClaimedByOther(const pd::INBATCHRecord& b) const {
    return !b.InUseUserID.IsBlank() && !(b.InUseUserID == pd::USERID);
  }
  std::string LongInUseText(const std::string& holder) const {
    return "This batch is flagged as being in use by|user " + holder + ".  If you suspect that user " +
           holder +
           "|is not currently using the batch, please check.|If you are certain there are no other users "
           "entering "
           "|or posting in this batch, you may select Proceed.";
  }
  bool AskProceed(const std::string& text) {
    // Proceed is the second button, so only the answer 2 goes on.
    return ui::Message(text, "Batch In Use", MessageIcon::kExclamation, "&Cancel|&Proceed", 1) == 2;
  }
  // Lets the tag object ask its question through this window while it keeps the claim logic to
  // itself.
  batches::TagPrompts Prompts() {
    return batches::TagPrompts{
        [this](const std::string& holder) { return AskProceed(LongInUseText(holder)); }};
  }

  // Claims the batch for the ticket form; released at the first event after the form returns.
  bool ClaimForForm(std::uint16_t batch, bool shortWarning) {
    pd::INBATCHRecord b;
    if (!batches::ReadBatch(batch, b)) return false;
    const std::string holder = b.InUseUserID.str();
    batches::ClaimResult r = batches::ClaimResult::kDone;
    // A batch tagged here takes neither branch: no new claim is made for the form and the result
    // stays kDone.
    if (ClaimedByOther(b) && !tags_.Contains(batch)) {
      // With the short warning the user is asked in every case. Without it the question comes only
      // while the holder is logged in; otherwise the claim is taken over without asking.
      const bool ask = shortWarning || batches::LoggedIn(holder, pd::COMPANYID.str());
      if (ask) {
        const std::string text =
            shortWarning ? "This batch is flagged as being in use by another user.|If you are certain "
                           "there are no other users entering |or posting in this batch, you may select "
                           "Proceed."
                         : LongInUseText(holder);
        if (!AskProceed(text)) return false;
      }
      // The holder read above is passed along, so the takeover can be refused when the claim has
      // changed hands while the question was open.
      r = batches::TakeOverClaim(batch, pd::USERID.str(), holder);
    } else if (!tags_.Contains(batch)) {
      r = batches::ClaimBatch(batch, pd::USERID.str());
    }
    if (r == batches::ClaimResult::kHeldByOther) {
      ui::Message("Another user claimed this batch meanwhile.", "Batch In Use", MessageIcon::kExclamation);
      return false;
    }
    if (r == batches::ClaimResult::kFailed) {
      ShowFileErrorNotice("Saving INBatch");
      return false;
    }
    // Only a claim made for the form is noted for release. Noting a tagged batch would make the
    // next event end the claim that its tag relies on.
    if (!tags_.Contains(batch)) claimedBatch_ = batch;
    return true;
  }

  // Setting the number back to 0 lets TakeEvent and Kill both call this without releasing twice.
  void ReleaseFormClaim() {
    if (claimedBatch_ == 0) return;
    batches::ReleaseClaim(claimedBatch_, pd::USERID.str());
    claimedBatch_ = 0;
  }

  // The batch record buffer holds the highlighted batch for the forms.
  bool LoadBatchBuffer() {
    const std::uint16_t id = CurrentBatchId();
    pd::Access.INBATCH.Clear();
    pd::INB.BatchID = id;
    return id != 0 && pd::Access.INBATCH.TryFetch("KeyBatchID") == data::Status::kOk;
  }

  // --- batches ---

  void AddBatch() {
    if (RefuseReadOnly()) return;
    // After a completed insert the buffer holds the new batch, so its id moves the highlight
    // there.
    if (Run(kBatchForm, ui::request::kInsert) == ui::response::kCompleted) LoadBatches(pd::INB.BatchID);
  }

  // The form opens to change for every user: it refuses a read-only user's OK itself.
  void ChangeBatch() {
    if (!LoadBatchBuffer()) return;
    // Kept because the form edits the buffer directly. If 8 is typed over 5 and the form is
    // cancelled, the buffer may still say 8, while the batch to highlight is 5. After a completed
    // change the new id is the right one.
    const std::uint16_t id = pd::INB.BatchID;
    if (Run(kBatchForm, ui::request::kChange) == ui::response::kCompleted)
      LoadBatches(pd::INB.BatchID);
    else
      LoadBatches(id);
  }

  void DeleteBatch() {
    if (RefuseReadOnly()) return;
    const BatchRow* b = CurrentBatch();
    if (b == nullptr) return;
    // Security 1 and 2 both reserve deletion for the owner; a batch with security 0 can be deleted
    // by others too.
    if (b->secure != 0 && !(core::Text<10>(b->owner) == core::Text<10>(pd::USERID.str()))) {
      ui::Message("This batch can only be deleted by user " + b->owner + ".", "Unable to Delete Batch",
                  MessageIcon::kInformation);
      return;
    }
    const int answer = ui::Message(
        "This will delete any unposted Pick Tickets contained in the highlighted Batch.  If you desire, it "
        "can also "
        "delete the batch itself.||Do you wish to delete just the pick tickets, or both the pick tickets and "
        "the "
        "batch?",
        "Confirm Pick Ticket Batch Delete", MessageIcon::kQuestion, "&Pick Tickets|&Batch|&Cancel", 3);
    if (answer != 1 && answer != 2) return;
    // Copied because `b` points into the displayed batches, which the reloads below rebuild, while
    // the id and description are still needed.
    const BatchRow batch = *b;
    const bool log = pd::GLO.LOGUSERACTIVITY == 2;
    // The tickets go first for both answers. If that fails the batch record is left in place and
    // the list is read again to show what is stored.
    const batches::Outcome o = batches::DeleteBatchTickets(set_, batch.id, log);
    if (!o.ok) {
      ShowFailure(o.message);
      LoadBatches(batch.id);
      return;
    }
    if (answer == 2) {
      LogUserActivity("IN Pick Tickets",
                      "Deleted pick ticket batch (" + std::to_string(batch.id) + ") " + batch.description);
      // Toggling a tagged batch removes its tag. This is done while the batch record still exists,
      // because the claim is kept in that record.
      if (tags_.Contains(batch.id)) tags_.Toggle(batch.id, Prompts());
      pd::Access.INBATCH.Clear();
      pd::INB.BatchID = batch.id;
      if (pd::Access.INBATCH.TryFetch("KeyBatchID") == data::Status::kOk)
        Run(kBatchForm, ui::request::kDelete);
    }
    // After a completed batch delete this id is no longer found, and the highlight falls to the
    // first row.
    LoadBatches(batch.id);
  }

  // --- tags ---

  void ShowTagRefusal(TagResult r, std::uint16_t batch) {
    switch (r) {
      case TagResult::kReadOnly:
        ShowReadOnlyRefusal();
        break;
      case TagResult::kSecureRefused: {
        pd::INBATCHRecord b;
        batches::ReadBatch(batch, b);
        ui::Message("This batch can only be tagged by user " + b.UserID.str() + ".", "Unable to Tag Batch",
                    MessageIcon::kInformation);
        break;
      }
      case TagResult::kHeldByOther:
        ui::Message("Another user claimed this batch meanwhile.", "Batch In Use", MessageIcon::kExclamation);
        break;
      case TagResult::kFailed:
        ShowFileErrorNotice("Saving INBatch");
        break;
      default:
        break;
    }
  }

  void ToggleTag() {
    const std::uint16_t id = CurrentBatchId();
    if (id == 0) return;
    const TagResult r = tags_.Toggle(id, Prompts());
    ShowTagRefusal(r, id);
    // The rows are rebuilt even after a refusal, so the tag icons show what the tag object really
    // holds.
    FillBatchRows(id);
  }

  void TagAll() {
    // One result covers all the listed batches, so a batch in use gets a general message here
    // instead of the one for a single batch.
    const TagResult r = tags_.TagAll(ListedBatchIds());
    if (r == TagResult::kHeldByOther) {
      ui::Message("At least one Pull Ticket Batch is currently in use by another user", "Cannot Tag All",
                  MessageIcon::kExclamation);
    } else {
      ShowTagRefusal(r, 0);
    }
    FillBatchRows(CurrentBatchId());
  }

  void UntagAll() {
    ShowTagRefusal(tags_.UntagAll(), 0);
    FillBatchRows(CurrentBatchId());
  }

  void RevTags() {
    std::vector<std::pair<std::uint16_t, TagResult>> refusals;
    // Reversing can be refused for some batches and work for others, so the refusals are collected
    // with their ids and shown one by one afterwards. A read-only refusal is taken from the
    // overall result.
    const TagResult r = tags_.Reverse(ListedBatchIds(), Prompts(), &refusals);
    if (r == TagResult::kReadOnly) ShowReadOnlyRefusal();
    for (const auto& [id, why] : refusals) ShowTagRefusal(why, id);
    FillBatchRows(CurrentBatchId());
  }

  void ShowTags() {
    // Steps through 0, 1, 2 and back to 0: all batches, tagged only, untagged only. The button
    // text names the state now in force.
    showTags_ = (showTags_ + 1) % 3;
    const char* text = showTags_ == 1 ? "Showing Tagged" : showTags_ == 2 ? "Showing UnTagged" : "Show All";
    window().SetText(Id("?DASSHOWTAG"), text);
    window().Ctl(Id("?DASSHOWTAG")).tip = text;
    FillBatchRows(CurrentBatchId());
  }

  // With nothing tagged, the highlighted batch is tagged first (its claim and warning included).
  bool EnsureTagged(const char* what) {
    if (tags_.Empty() && CurrentBatchId() != 0) {
      const std::uint16_t id = CurrentBatchId();
      ShowTagRefusal(tags_.Toggle(id, Prompts()), id);
      FillBatchRows(id);
    }
    // Tested again, because the toggle above may have been refused or declined at the prompt.
    if (!tags_.Empty()) return true;
    ui::Message(std::string("You have not tagged any batches for ") + what + ".", "No Tagged Batches",
                MessageIcon::kExclamation, "&OK", 1, pd::GLO.AUDIBLEBEEPS != 0);
    return false;
  }

  // The proof button (and the print menu's preview, which presses it) follows the user's preview
  // option: previewed when it is on, printed straight to the default printer when it is off; the
  // option is on after any proof. The print menu's direct print clears it for its print.
  void Proof(bool preview = true) {
    if (!EnsureTagged("Proof Listing")) return;
    // Both the caller and the user's option must ask for a preview; if either does not, the proof
    // is printed directly.
    PrintTicketProof(set_, tags_.Ids(), preview && pd::GLO.PRINTPREVIEW != 0);
    if (pd::GLO.PRINTPREVIEW == 0) pd::GLO.PRINTPREVIEW = 1;
  }

  void ProofPopup() {
    RunPrintMenu([this](bool preview) { Proof(preview); });
  }

  void Post() {
    if (RefuseReadOnly()) return;
    // Read before EnsureTagged, so a failure here ends the posting before a batch is tagged and
    // claimed for it.
    pd::Access.USERFILE.Clear();
    pd::USR.UserID = pd::USERID;
    // A posting that cannot read the user's own row does not go ahead.
    if (pd::Access.USERFILE.TryFetch("KeyUserID") != data::Status::kOk) {
      ShowFileErrorNotice("Getting User Record");
      return;
    }
    if (!EnsureTagged("Posting")) return;
    RunPostingHandoff(posting::kPickTicketCase,
                      set_.index == 0 ? siblings::PostingSet::kFirst : siblings::PostingSet::kSecond,
                      tags_.Ids(), [this] { LoadBatches(CurrentBatchId()); });
    // Answers a posting that is already finished when the handoff returns. If it ends later, the
    // flag is still unset here and TakeEvent takes care of it on the next focus.
    if (pd::POSTTYPE == pd::kPostingDone) {
      pd::POSTTYPE = 0;
      tags_.UntagAll();
      LoadBatches(CurrentBatchId());
    }
  }

  // --- order ---

  void Order(batches::MoveType type) {
    if (RefuseReadOnly()) return;
    const std::uint16_t id = CurrentBatchId();
    if (id == 0) return;
    const batches::OrderOutcome o = batches::MoveBatch(id, type);
    if (!o.ok) ui::Message(o.message, "Error!");
    // Read again after a failure too, so the list shows the stored order. The focus then goes from
    // the button back to the list.
    LoadBatches(id);
    window().Select(batchList_);
  }

  // --- tickets ---

  void AddTicket() {
    if (request() == ui::request::kView) return;
    if (RefuseReadOnly()) return;
    if (!LoadBatchBuffer()) {
      ui::Message("You cannot enter pick tickets unless a valid batch is created and highlighted.",
                  "Missing Pick Ticket Batch", MessageIcon::kExclamation, "&OK", 1,
                  pd::GLO.AUDIBLEBEEPS != 0);
      return;
    }
    // Copied now, because the form and the reload both use the batch buffer, and the id is needed
    // after them.
    const std::uint16_t batch = pd::INB.BatchID;
    if (!ClaimForForm(batch, true)) return;
    // Read again after the claim, so the form starts from the batch record as it is now stored.
    LoadBatchBuffer();
    // The new tickets are found by comparison: if 11 and 12 were listed before and 11, 12 and 15
    // are listed afterwards, 15 is marked. The second LoadTickets then shows the mark.
    std::vector<std::uint32_t> before;
    for (const TicketRow& r : tickets_) before.push_back(r.id);
    Run(kTicketForm, ui::request::kInsert);
    LoadBatches(batch);
    if (addTagged_) {
      for (const TicketRow& r : tickets_) {
        if (std::find(before.begin(), before.end(), r.id) == before.end()) ticketMarks_.push_back(r.id);
      }
      LoadTickets();
    }
  }

  void ChangeTicket() {
    if (request() == ui::request::kView) return;
    // The ticket id is taken before anything else runs, since it depends on the current selection.
    const std::uint32_t ticket = CurrentTicketId();
    if (ticket == 0 || !LoadBatchBuffer()) return;
    const std::uint16_t batch = pd::INB.BatchID;
    // A read-only user's form writes nothing (it refuses every write itself): no claim for it.
    if (pd::INREADONLY != 0) {
      LoadTicketBuffer(ticket);
      Run(kTicketForm, ui::request::kChange);
      LoadBatches(batch);
      return;
    }
    // Passing false means that the user is asked only when the other holder is logged in, whereas
    // adding a ticket asks about any claim of another user.
    if (!ClaimForForm(batch, false)) return;
    LoadBatchBuffer();
    LoadTicketBuffer(ticket);
    Run(kTicketForm, ui::request::kChange);
    LoadBatches(batch);
  }

  // Leaves the ticket in the header buffer of this file set, where the form finds it. For the
  // first set and the second these are different files.
  void LoadTicketBuffer(std::uint32_t ticket) {
    const batches::TicketFiles files = batches::Files(set_);
    data::FileManager& headers = files.headers;
    pd::INTICKETRecord& header = files.header;
    headers.Clear();
    header.TicketID = ticket;
    headers.TryFetch("KeyTicketID");
  }

  // Checks the claim of a batch before a delete or transfer; true to go on (the claim honoured or
  // taken over after Proceed).
  bool ClaimCheck(std::uint16_t batch) {
    pd::INBATCHRecord b;
    if (!batches::ReadBatch(batch, b)) return true;
    if (!ClaimedByOther(b) || tags_.Contains(batch)) return true;
    const std::string holder = b.InUseUserID.str();
    if (!batches::LoggedIn(holder, pd::COMPANYID.str())) return true;
    if (!AskProceed(LongInUseText(holder))) return false;
    // Proceed: the claim is taken over and released again, both conditional.
    if (batches::TakeOverClaim(batch, pd::USERID.str(), holder) != batches::ClaimResult::kDone) return false;
    batches::ReleaseClaim(batch, pd::USERID.str());
    return true;
  }

  void DeleteTicket() {
    if (RefuseReadOnly()) return;
    const std::uint32_t ticket = CurrentTicketId();
    const std::uint16_t batch = CurrentBatchId();
    if (ticket == 0 || batch == 0) return;
    // The claim is settled before the delete question, so a user who backs out there is not asked
    // to confirm.
    if (!ClaimCheck(batch)) return;
    if (ui::Message("Are you sure you want to delete the highlighted record?", "Confirm Delete",
                    MessageIcon::kQuestion, "&Yes|&No", 2) != 1) {
      return;
    }
    const batches::Outcome o = batches::DeleteTicket(set_, ticket, pd::GLO.LOGUSERACTIVITY == 2);
    if (!o.ok) ShowFailure(o.message);
    LoadBatches(batch);
  }

  void MarkTicket() {
    const std::uint32_t t = CurrentTicketId();
    if (t == 0) return;
    auto it = std::find(ticketMarks_.begin(), ticketMarks_.end(), t);
    if (it == ticketMarks_.end())
      ticketMarks_.push_back(t);
    else
      ticketMarks_.erase(it);
    // Saved because LoadTickets puts the highlight on the first row; without this, marking row 4
    // would jump to row 1.
    const int s = window().Ctl(ticketList_).selected;
    LoadTickets();
    window().Ctl(ticketList_).selected = s;
  }

  void TicketPopup() {
    const std::uint32_t t = CurrentTicketId();
    const bool marked = std::find(ticketMarks_.begin(), ticketMarks_.end(), t) != ticketMarks_.end();
    // The numbers handled below are positions in this menu, and separators do not count: Move is
    // 1, Copy 2, Select 3, Invert 4, the two "All" entries 5 and 6, the filter 7, "Add tagged" 8
    // and SendTo 9. Greyed entries keep their place, so the numbers hold in every state. A new
    // entry shifts all those after it.
    std::string menu = "Move Selected\tDrag+Drop|Copy Selected\tDrag+Ctrl+Drop|-|";
    menu += t == 0 ? "~Select" : (marked ? "Deselect" : "Select");
    // While the filter shows the selected tickets only, the whole list cannot be (de)selected.
    menu += ticketFilter_ ? "|Invert|~Select All|~Deselect All|Filter Off"
                          : "|Invert|Select All|Deselect All|Filter On";
    // "Add tagged" (checked while on): the tickets the user adds are tagged as they come in.
    menu += addTagged_ ? "|+Add tagged" : "|Add tagged";
    menu += "|-|SendTo";
    switch (ui::Popup(menu)) {
      case 1:
        Pending("Move");
        break;
      case 2:
        Pending("Copy");
        break;
      case 3:
        MarkTicket();
        break;
      case 4: {
        // Collected in a separate list, because the old marks are still being searched while the
        // new ones are gathered.
        std::vector<std::uint32_t> inverted;
        for (const TicketRow& r : tickets_) {
          if (std::find(ticketMarks_.begin(), ticketMarks_.end(), r.id) == ticketMarks_.end()) {
            inverted.push_back(r.id);
          }
        }
        ticketMarks_ = inverted;
        LoadTickets();
        break;
      }
      case 5:
        ticketMarks_.clear();
        for (const TicketRow& r : tickets_) ticketMarks_.push_back(r.id);
        LoadTickets();
        break;
      case 6:
        ticketMarks_.clear();
        LoadTickets();
        break;
      case 7:
        ticketFilter_ = !ticketFilter_;
        LoadTickets();
        break;
      case 8:
        addTagged_ = !addTagged_;
        break;
      case 9:
        SendTo();
        break;
      default:
        break;
    }
  }

  void BatchPopup() {
    if (ui::Popup("Paste") == 1) Paste();
  }

  // --- transfers ---

  std::vector<std::uint32_t> Selection() {
    std::vector<std::uint32_t> ids;
    for (const TicketRow& r : tickets_) {
      if (std::find(ticketMarks_.begin(), ticketMarks_.end(), r.id) != ticketMarks_.end())
        ids.push_back(r.id);
    }
    if (ids.empty() && CurrentTicketId() != 0) ids.push_back(CurrentTicketId());
    return ids;
  }

  // Only notes the operation; nothing is written until Paste. The ids and the source batch are
  // stored because highlighting the target batch clears the marks and changes the current batch.
  void Pending(const char* mode) {
    if (RefuseReadOnly()) return;
    pendingMode_ = mode;
    pendingSource_ = CurrentBatchId();
    pendingTickets_ = Selection();
  }

  void Paste() {
    if (pendingMode_.empty()) return;  // nothing was chosen with Copy or Move
    // The transfer clears the pending operation first: it works on copies of it.
    const std::string mode = pendingMode_;
    const std::vector<std::uint32_t> tickets = pendingTickets_;
    pendingTickets_.clear();
    // Transfer takes the mode by reference and empties pendingMode_ first, so passing the member
    // itself would leave it without a mode. As the pending operation is now used up, a second
    // Paste does nothing.
    Transfer(mode, pendingSource_, tickets, CurrentBatchId());
  }

  void Drop(int row, ui::KeyCode modifiers) {
    // Drop rows count from 1, so row 3 is index 2. A drop outside the listed batches is ignored,
    // as is one on the batch the tickets come from.
    if (row < 1 || row > static_cast<int>(shownBatches_.size())) return;
    const std::uint16_t target = shownBatches_[static_cast<std::size_t>(row - 1)].id;
    if (target == CurrentBatchId()) return;
    const bool copy = (modifiers & ui::kCtrlMod) != 0;
    Transfer(copy ? "Copy" : "Move", CurrentBatchId(), Selection(), target);
  }

  void Transfer(const std::string& mode, std::uint16_t source, const std::vector<std::uint32_t>& tickets,
                std::uint16_t target) {
    // Cleared before the checks, so a refused transfer also has to be chosen again. A drop
    // likewise cancels a pending copy or move.
    pendingMode_.clear();
    if (RefuseReadOnly()) return;
    if (target == 0 || tickets.empty()) return;
    pd::INBATCHRecord t;
    if (!batches::ReadBatch(target, t)) return;
    // A secure target of another user is refused for copies and moves alike, as both write into
    // it.
    if (batches::SecureForOthers(t, pd::USERID.str())) {
      ui::Message("The target batch is a secure batch belonging|to user " + t.UserID.str() +
                      ". Please drag to another batch.",
                  "Secure Batch", MessageIcon::kInformation);
      return;
    }
    pd::INBATCHRecord s;
    // The source matters only for a move, which takes tickets out of it. The source record is read
    // only in that case.
    if (mode == "Move" && batches::ReadBatch(source, s) && batches::SecureForOthers(s, pd::USERID.str())) {
      ui::Message("The tickets of batch " + std::to_string(source) + " can only be moved by user " +
                      s.UserID.str() + ".",
                  "Secure Batch", MessageIcon::kInformation);
      return;
    }
    if (!ClaimCheck(target)) return;
    // The source is skipped when it is also the target, so the user is not asked twice about one
    // claim.
    if (mode == "Move" && source != target && !ClaimCheck(source)) return;
    const batches::Outcome o = mode == "Copy" ? batches::CopyTickets(set_, tickets, target)
                                              : batches::MoveTickets(set_, tickets, target);
    if (!o.ok) ShowFailure(o.message + "|Nothing was transferred.");
    // Marks and tags are dropped whether or not the transfer worked, and the lists are then read
    // again from the files.
    ticketMarks_.clear();
    tags_.UntagAll();
    LoadBatches(CurrentBatchId());
  }

  // --- other ---

  void SendTo() {
    const BatchRow* b = CurrentBatch();
    if (b == nullptr || tickets_.empty()) return;
    // Works on the ticket rows as displayed, so the output follows the filter and the column
    // order, and the order's text is passed along with the title.
    OpenListSendTo(
        window(), ticketList_, &ticketRows_,
        {"Unposted Pick Tickets in Batch (" + std::to_string(b->id) + ") " + b->description,
         ticketSort_.GetSortString(),
         core::Clip(pd::APPDATAFOLDER.str()) + "\\Brookfax\\Inventory Pick Ticket Batch", 0, true});
  }

  void Training() {
    const std::string problem = siblings::PLAYTRAINING("INPick");
    if (!problem.empty()) ui::Message(problem, "Training", MessageIcon::kInformation);
  }

  // Held by reference, so the set must outlive the window. It is declared first because the
  // initializer of batchLocator_ below reads it, and members are built in the order of
  // declaration.
  const domain::TicketFileSet& set_;
  batches::BatchTags tags_;
  std::vector<BatchRow> batches_;
  // The part of batches_ that passes the tag filter, in display order. Positions in the batch list
  // refer to this vector.
  std::vector<BatchRow> shownBatches_;
  std::vector<TicketRow> tickets_;
  // Ticket ids rather than row numbers, so the marks stay right when the list is sorted or loaded
  // again.
  std::vector<std::uint32_t> ticketMarks_;
  bool ticketFilter_ = false;  // the ticket list shows the selected tickets only
  bool addTagged_ = false;     // the tickets added are tagged
  Rows batchRows_;
  Rows ticketRows_;
  std::string batchCount_;
  std::string ticketCount_;
  int batchList_ = 0;
  int ticketList_ = 0;
  int showTags_ = 0;
  // The batch claimed for an open ticket form, or 0. Claims that belong to tags are not entered
  // here.
  std::uint16_t claimedBatch_ = 0;
  // Empty means that no copy or move is waiting for a paste.
  std::string pendingMode_;
  std::uint16_t pendingSource_ = 0;
  std::vector<std::uint32_t> pendingTickets_;
  // A header click on the batch list only rebuilds the rows from memory, while one on the ticket
  // list reads the tickets again and so returns the highlight to the first ticket.
  QueueSortHeader batchSort_{*this, 0, [this] { FillBatchRows(CurrentBatchId()); }};
  QueueSortHeader ticketSort_{*this, 0, [this] { LoadTickets(); }};
  ListColumnAutoSizer sizer_{*this};
  RowLocator batchLocator_{
      *this, set_.index == 0 ? RowLocator::Kind::kStep : RowLocator::Kind::kIncremental, "INB:SORTID",
      [this](std::size_t row, std::string_view field) { return LocatorBatchValue(row, field); }};
  RowLocator ticketLocator_{
      *this, RowLocator::Kind::kStep, std::string(set_.headerPrefix) + ":BATCHID",
      [this](std::size_t row, std::string_view field) { return LocatorTicketValue(row, field); }};
};

}  // namespace

void RunBatchList(const domain::TicketFileSet& set) {
  BatchListWindow(set).Run();
}

void BrowseINBatch() {
  RunBatchList(domain::FirstTicketSet());
}
void BrowseINBatchB() {
  RunBatchList(domain::SecondTicketSet());
}
PLRIN_PROCEDURE(BrowseINBatch);
PLRIN_PROCEDURE(BrowseINBatchB);

}  // namespace plr::in
