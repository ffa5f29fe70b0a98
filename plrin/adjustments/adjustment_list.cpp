// BrowseINAdjust / BrowseINAdjustB: the unposted adjustments of a ticket file set (batch 65534,
// not posted, in both sets), with add, change and delete through the adjustment form and the
// domain's adjustment service, the import and the proof listing of the same set, count entry and
// the posting hand-off (type 13). PrintINAdjustProof / PrintINAdjustProofB print the proof listing
// of the first and second set on the report engine.
#include <string>
#include <vector>

#include <mutex>
#include "platform/core/picture.h"
#include "platform/report/engine.h"
#include "platform/report/run_folder.h"
#include "platform/ui/environment.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_manager.h"
#include "plrin/adjustments/adjustment_windows.h"
#include "plrin/domain/adjustments/adjustment_proof.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/posting/handoff.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/list_rows.h"
#include "plrin/frame/list_send_to.h"
#include "plrin/frame/print_menu.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/queue_sort_header.h"
#include "plrin/frame/record_binding.h"
#include "plrin/report_frame/report_run.h"
#include "plrin/ticket_frame/posting_window.h"
#include "plrin/ticket_frame/ticket_common.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in {

// Lists the adjustments of one ticket file set in a window and prints their proof listing.
// Commands that change data end by calling Load, which refills shown_ and rows_ in the same order,
// so Current can turn the selected position back into a domain row. The form is called by name and
// gets its work through Channel, the ticket buffers and the environment's request, which are
// therefore filled before the call. The proof listing is a job of its own that reads its data in
// Begin and prints it in Step; the list and the two print procedures both reach it through
// PrintAdjustmentProof.
extern const char* const kAdjustmentProofDefinition;

namespace {

namespace pd = plr::plrdata;
using ui::Level;
using ui::MessageIcon;

using Rows = ui::RowList;

std::string Num(const core::Decimal& d, const char* picture) {
  return core::Format(d, picture);
}

class AdjustmentList : public ui::WindowManager {
 public:
  explicit AdjustmentList(const domain::TicketFileSet& set)
      : WindowManager(set.index == 0 ? "BrowseINAdjust" : "BrowseINAdjustB"), set_(set), files_(set) {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    adjustments::RegisterAdjustmentWindows();
    SetIsListWindow(true);
    // Both file sets open the same window definition; only the name passed to the constructor
    // differs between them.
    if (OpenWindow("BrowseINAdjust") != Level::kBenign) return Level::kFatal;
    ui::Window& w = window();
    list_ = Id("?LIST");
    w.Ctl(list_).list = &rows_;
    AddListClose(Id("?CLOSE"));
    SetHelpTopic("html/IN_Adjustments.htm");
    if (set_.showRecordCount && pd::GLO.RECORDCOUNTS != 0) w.Unhide(Id("?LOC:RECORDCOUNTDISPLAY"));
    w.Alert(ui::kAltMod | 'I');
    w.Alert(ui::key::kInsert);
    // Header clicks order the list (no sort colours, the order is not kept); dividers fit columns.
    sort_.LISTCONTROL = list_;
    // These names go with the five cells Load fills, so the last one, INTD:Quantity, belongs to
    // cells[4]. RowValue tests the same names in upper case, so a new or renamed column must be
    // changed here, in Load and in RowValue.
    sort_.Init({"INT:Description", "INT:Date", "INTD:Type", "INTD:ItemID", "INTD:Quantity"}, nullptr);
    sort_.USESORTCOLORS = 0;
    sizer_.Init();
    sizer_.AddListBox(list_);
    // Load comes last because it needs the open window, list_ and an initialised sort_.
    Load(0);
    return Level::kBenign;
  }

  Level Kill() override {
    // The control points at rows_, a member of this object, so it is detached before the base
    // class closes down.
    if (HasWindow()) window().Ctl(list_).list = nullptr;
    Channel().transDescription.clear();
    return WindowManager::Kill();
  }

  void BindControls() override { window().Bind("LOC:RecordCountDisplay", ui::BindVar(countText_)); }

  Level TakeEvent() override {
    const ui::Event& e = event();
    // Insert and Alt+I add wherever the focus is (the key comes with the focused control).
    if (e.kind == ui::EventKind::kAlertKey && (e.key == (ui::kAltMod | 'I') || e.key == ui::key::kInsert)) {
      Add();
      return Level::kBenign;
    }
    return WindowManager::TakeEvent();
  }

  Level TakeFieldEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey) {
      if (e.control == list_ && e.key == ui::key::kMouseLeft2) Change();
      if (e.control == Id("?PROOF") && e.key == ui::key::kMouseRight) ProofPopup();
    }
    return WindowManager::TakeFieldEvent();
  }

  Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?INSERT"))
      Add();
    else if (c == Id("?CHANGE"))
      Change();
    else if (c == Id("?DELETE"))
      Delete();
    else if (c == Id("?IMPORT"))
      Import();
    else if (c == Id("?PHYSICALCOUNT"))
      Count();
    else if (c == Id("?PROOF"))
      Proof(true);
    else if (c == Id("?POST"))
      Post();
    else if (c == Id("?SENDTO"))
      SendTo();
    else if (c == Id("?TRAINING"))
      Training();
    return WindowManager::TakeAccepted();
  }

 private:
  // Rereads the unposted adjustments and rebuilds the display. `select` is the TicketID to
  // highlight; with 0, or an id that is no longer listed, the highlight stays at its old position
  // as far as the list still reaches.
  void Load(std::uint32_t select) {
    shown_ = domain::UnpostedAdjustments(files_);
    // Sorting comes before the cells are made, so that rows_.rows[i] and shown_[i] describe the
    // same adjustment. Current depends on that match.
    sort_.SortRows(shown_, RowValue);
    rows_.rows.clear();
    int selected = 0;
    for (const domain::AdjustmentRow& a : shown_) {
      ui::ListRow r;
      r.cells.resize(5);
      r.cells[0].text = a.header.Description.str();
      r.cells[1].text = a.header.Date.IsNone() ? std::string() : core::FormatDate(a.header.Date, "@d1");
      // A header can be without a line; its type, item and quantity cells then stay blank. A zero
      // quantity is shown blank too.
      if (a.line) {
        r.cells[2].text = a.line->Type.str();
        r.cells[3].text = a.line->ItemID.str();
        const core::Decimal q = a.line->Quantity;
        r.cells[4].text = q.IsZero() ? std::string() : Num(q, "@n-14.2");
      }
      rows_.rows.push_back(std::move(r));
      // The list control counts from 1, so the size after push_back is this row's position, and 0
      // is left to mean not found.
      if (a.header.TicketID == select) selected = static_cast<int>(rows_.rows.size());
    }
    BandRows(rows_.rows, pd::GLO.LISTBOXGREENBAR);
    ui::Control& list = window().Ctl(list_);
    // Example: with row 5 of 5 selected and deleted, Load(0) finds 5 > 4 and selects row 4. When
    // the last remaining row goes, the selection drops to 0 and stays there, since the next test
    // needs a row.
    if (selected != 0) {
      list.selected = selected;
    } else if (list.selected > static_cast<int>(rows_.rows.size())) {
      list.selected = static_cast<int>(rows_.rows.size());
    }
    if (list.selected == 0 && !rows_.rows.empty()) list.selected = 1;
    const std::size_t n = rows_.rows.size();
    countText_ = std::to_string(n) + (n == 1 ? " Record" : " Records");
    if (n == 0) {
      window().Disable(Id("?SENDTO"));
    } else {
      window().Enable(Id("?SENDTO"));
    }
    window().Touch();
    window().Display();
  }

  // Answers the adjustment under the highlight, or null when nothing is selected. The pointer goes
  // into shown_, so it must not be used after the next Load.
  const domain::AdjustmentRow* Current() const {
    const int s = HasWindow() ? const_cast<AdjustmentList*>(this)->window().Ctl(list_).selected : 0;
    if (s < 1 || s > static_cast<int>(shown_.size())) return nullptr;
    return &shown_[static_cast<std::size_t>(s - 1)];
  }

  // Add: a header, then the form; a completed form opens the next one at once, the first form that
  // is cancelled ends the cycle and its empty header goes.
  void Add() {
    if (RefuseReadOnly()) return;
    AdjustmentChannel& ch = Channel();
    ch.insertAnother = true;
    std::uint32_t last = 0;
    // Example: forms for tickets 7 and 8 are completed and the one for 9 is cancelled. Ticket 9 is
    // discarded, the loop ends, and the final Load selects 8. The form shares insertAnother
    // through the channel, so clearing it there also ends the cycle after a completed form.
    while (ch.insertAnother) {
      std::uint32_t id = 0;
      // The header is created before the form opens because the form works on an existing ticket.
      // If that fails, the loop ends with nothing to discard.
      if (!tickets::ShowOutcome(domain::CreateAdjustmentHeader(files_, id))) break;
      ch.ticketId = id;
      tickets::HeaderBuffer(set_) = files_.header();
      if (RunForm(ui::request::kInsert)) {
        last = id;
        // Reloading inside the loop puts the finished adjustment in the list before the next form
        // opens.
        Load(id);
      } else {
        tickets::ShowOutcome(domain::DiscardNewAdjustment(files_, id));
        ch.insertAnother = false;
      }
    }
    ch.ticketId = 0;
    Load(last);
  }

  void Change() {
    const domain::AdjustmentRow* a = Current();
    // An adjustment without a line is not opened, as there is no line to put into the line buffer.
    if (a == nullptr || !a->line) return;
    // The id is copied because Load(id) replaces shown_, and `a` points into it.
    const std::uint32_t id = a->header.TicketID;
    tickets::HeaderBuffer(set_) = a->header;
    tickets::SetLineBuffer(set_, *a->line);
    Channel().ticketId = id;
    RunForm(ui::request::kChange);
    Channel().ticketId = 0;
    Load(id);
  }

  // Runs the form of this file set and tells whether it was completed. The response is cleared
  // first so that an earlier one can't count as this form's answer, and both values are cleared
  // afterwards so that they don't reach the next procedure called.
  bool RunForm(int request) {
    ui::Environment& env = ui::CurrentEnvironment();
    env.SetRequest(request);
    env.SetResponse(ui::response::kNone);
    CallProcedure(set_.index == 0 ? "UpdateINAdjust" : "UpdateINAdjustB");
    const bool done = env.Response() == ui::response::kCompleted;
    env.SetRequest(ui::request::kNone);
    env.SetResponse(ui::response::kNone);
    return done;
  }

  void Delete() {
    if (RefuseReadOnly()) return;
    const domain::AdjustmentRow* a = Current();
    if (a == nullptr) return;
    if (ui::Message("Are you sure you want to delete the highlighted adjustment?", "Confirm Delete",
                    MessageIcon::kQuestion, "&Yes|&No", 1) != 1) {
      return;
    }
    // The list is reloaded whether or not the deletion succeeded, so it shows what the files now
    // hold.
    tickets::ShowOutcome(domain::DeleteAdjustment(files_, a->header.TicketID));
    Load(0);
  }

  void Import() {
    if (RefuseReadOnly()) return;
    RunImport(set_);
    Load(0);
  }

  void Count() {
    if (RefuseReadOnly()) return;
    window().UpdateAll();
    RunCountEntry(set_);
    Load(0);
  }

  // Previews only when both the argument and GLO.PRINTPREVIEW ask for it. A global of 0 holds for
  // one run from this list: it sends that listing to the printer and is then set back to 1.
  void Proof(bool preview) {
    PrintAdjustmentProof(set_, preview && pd::GLO.PRINTPREVIEW != 0);
    if (pd::GLO.PRINTPREVIEW == 0) pd::GLO.PRINTPREVIEW = 1;
  }

  void ProofPopup() {
    RunPrintMenu([this](bool preview) { Proof(preview); });
  }

  void Post() {
    if (RefuseReadOnly()) return;
    window().UpdateAll();
    // The hand-off gets a callback that reloads the list, and the list is loaded again below if
    // POSTTYPE reports that posting is done.
    RunPostingHandoff(posting::kAdjustmentCase,
                      set_.index == 0 ? siblings::PostingSet::kFirst : siblings::PostingSet::kSecond, {},
                      [this] { Load(0); });
    if (pd::POSTTYPE == pd::kPostingDone) Load(0);
  }

  void SendTo() {
    if (rows_.rows.empty()) return;
    OpenListSendTo(window(), list_, &rows_,
                   {"Unposted Inventory Adjustments", sort_.GetSortString(),
                    core::Clip(pd::APPDATAFOLDER.str()) + "\\Brookfax\\Inventory Adjustment Batch", 0, true});
  }

  // Gives sort_ the value to compare for one field. Dates are compared by their number, not their
  // displayed text, so the order follows the calendar. The description and date tests come before
  // the line test because a header without a line still has both; whatever is not matched by name
  // falls through to the quantity.
  static core::Value RowValue(const domain::AdjustmentRow& a, std::string_view field) {
    if (field == "INT:DESCRIPTION") return core::Value(a.header.Description.str());
    if (field == "INT:DATE") return core::Value(static_cast<std::int32_t>(a.header.Date.value));
    if (!a.line) return core::Value(std::string());
    if (field == "INTD:TYPE") return core::Value(a.line->Type.str());
    if (field == "INTD:ITEMID") return core::Value(a.line->ItemID.str());
    return core::Value(static_cast<const core::Decimal&>(a.line->Quantity));
  }

  void Training() {
    const std::string problem = siblings::PLAYTRAINING("INAdjust");
    if (!problem.empty()) ui::Message(problem, "Training", MessageIcon::kInformation);
  }

  // Held by reference, so the set must outlive the window.
  const domain::TicketFileSet& set_;
  domain::TicketFiles files_;
  Rows rows_;
  std::vector<domain::AdjustmentRow> shown_;
  std::string countText_;
  int list_ = 0;
  // A header click calls Load(0), which applies the new order through SortRows and keeps the
  // highlight's position, not its adjustment.
  QueueSortHeader sort_{*this, 0, [this] { Load(0); }};
  ListColumnAutoSizer sizer_{*this};
};

}  // namespace

namespace {

// The proof listing as a job of the report frame: the listing is built when the run begins (it reads
// committed data, without a transaction) and printed in steps.
class AdjustmentProofJob : public reports::ReportJob {
 public:
  explicit AdjustmentProofJob(const domain::TicketFileSet& set) : set_(set) {}
  std::string ProcedureName() const override {
    return set_.index == 0 ? "PrintINAdjustProof" : "PrintINAdjustProofB";
  }
  std::string DefaultPdfName() const override { return "Adjustment Proof Listing.pdf"; }
  // Counts the headers of the set through its own TicketFiles, since the listing itself is only
  // built in Begin.
  std::int64_t NothingToPrintCount() override {
    domain::TicketFiles files(set_);
    return files.Headers().Records();
  }

  bool Begin(reports::RunContext& ctx) override {
    listing_ = domain::BuildAdjustmentProof(set_);
    static std::once_flag once;
    // Both print procedures share one definition, so its text is added to the registry once per
    // process, however often the listing runs.
    std::call_once(once, [] {
      report::ReportRegistry::Instance().AddText(kAdjustmentProofDefinition, "adjustment_proof.rpt");
    });
    report::Report& r = ctx.OpenReport("PrintINAdjustProof");
    ctx.title = "Inventory Adjustment Proof Listing";
    reports::ApplyRunLook(r);
    std::vector<std::string> rows = domain::ProofExportRows(listing_, core::Clip(pd::COMPANYNAME.str()));
    // The export rows are handed over in full here, while the printed rows follow one at a time in
    // Step.
    for (std::string& row : rows) ctx.ExportLine(std::move(row));
    // The extra 1 is for the totals: three rows give a total of 4, matching the four Advance calls
    // Step makes.
    ctx.progress().SetTotal(static_cast<std::int64_t>(listing_.rows.size()) + 1);
    return true;
  }

  // Prints up to `count` bands and answers true once the totals are out. next_ keeps the place
  // between calls. With 3 rows and a count of 2, the first call prints rows 1 and 2, and the
  // second prints row 3 and the totals. An empty listing prints the totals alone.
  bool Step(reports::RunContext& ctx, int count) override {
    report::Report& r = ctx.report();
    for (int i = 0; i < count; ++i) {
      if (next_ == listing_.rows.size()) {
        r.SetValue("TotalQuantity", Num(listing_.totalQuantity, "@n-19.4"));
        r.SetValue("TotalAmount", Num(listing_.totalValue, "@n-19.2"));
        r.Print("GRANDTOTALS");
        ctx.progress().Advance();
        return true;
      }
      const domain::ProofRow& row = listing_.rows[next_++];
      r.SetValue("Description", row.description);
      r.SetValue("Date", row.date.IsNone() ? std::string() : core::FormatDate(row.date, "@d1"));
      r.SetValue("Type", row.type);
      r.SetValue("Item", row.item);
      r.SetValue("Location", row.location);
      r.SetValue("Area", row.bin);
      r.SetValue("Account", row.account);
      r.SetValue("Quantity", Num(row.quantity, "@n-19.4"));
      r.SetValue("UnitValue", Num(row.unitCost, "@n-19.4"));
      r.SetValue("TotalValue", Num(row.total, "@n-19.2"));
      r.Print("TICKETHEADER");
      ctx.progress().Advance();
    }
    return false;
  }

 private:
  const domain::TicketFileSet& set_;
  domain::ProofListing listing_;
  std::size_t next_ = 0;
};

}  // namespace

// The user's options are taken into the context before the run starts. The job lives on this stack
// frame, so RunReport has to finish with it before returning.
int PrintAdjustmentProof(const domain::TicketFileSet& set, bool preview) {
  reports::RunContext ctx;
  reports::TakeUserOptions(ctx, preview);
  AdjustmentProofJob job(set);
  return reports::RunReport(job, ctx);
}

void RunAdjustmentList(const domain::TicketFileSet& set) {
  AdjustmentList(set).Run();
}

void BrowseINAdjust() {
  RunAdjustmentList(domain::FirstTicketSet());
}
void BrowseINAdjustB() {
  RunAdjustmentList(domain::SecondTicketSet());
}
// Started directly, the listing follows GLO.PRINTPREVIEW and leaves it as it is, unlike the list's
// own Proof.
void PrintINAdjustProof() {
  PrintAdjustmentProof(domain::FirstTicketSet(), pd::GLO.PRINTPREVIEW != 0);
}
void PrintINAdjustProofB() {
  PrintAdjustmentProof(domain::SecondTicketSet(), pd::GLO.PRINTPREVIEW != 0);
}
PLRIN_PROCEDURE(BrowseINAdjust);
PLRIN_PROCEDURE(BrowseINAdjustB);
PLRIN_PROCEDURE(PrintINAdjustProof);
PLRIN_PROCEDURE(PrintINAdjustProofB);

}  // namespace plr::in
