// EnterInventoryCount / EnterInventoryCountB: counted quantities typed against the stock of every
// item, location and area, turned into one adjustment per difference by the domain's count service
// (one transaction, against the on hand of that moment). EditInventoryCount, EditUnitCost and
// ConfirmAdjustmentCreation are its dialogs; they work on the count list's current row.
#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/core/picture.h"
#include "platform/ui/environment.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_manager.h"
#include "plrin/adjustments/adjustment_windows.h"
#include "plrin/domain/adjustments/count.h"
#include "plrin/frame/field_navigator.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/list_rows.h"
#include "plrin/frame/procedures.h"
#include "plrin/ticket_frame/ticket_common.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

namespace {

namespace pd = plr::plrdata;
using ui::Level;
using ui::MessageIcon;

// A count row as the row dialogs show and edit it: its texts and its figures.
struct DialogRow {
  std::string item;
  std::string description;
  std::string location;
  std::string bin;
  std::string category;
  std::string unit;
  domain::CountFigures figures;
};
// Copies the row's texts into strings of its own, so the dialogs can bind and edit them without
// touching the count list. Only figures are ever copied back.
DialogRow DialogRowOf(const domain::CountList& list, const domain::CountRow& r) {
  return {std::string(list.Item(r)),
          std::string(list.Description(r)),
          std::string(list.Location(r)),
          std::string(list.Bin(r)),
          std::string(list.Category(r)),
          std::string(list.Unit(r)),
          list.Figures(r)};
}

// The row the dialogs edit and the confirmation's answer (the count list is the only one open).
struct CountState {
  DialogRow row;
  core::Date transactionDate;
  bool confirmed = false;
};
// One instance serves the whole process, created at the first call. Callers fill it before they
// open a dialog and read it straight afterwards, because the next dialog overwrites it.
CountState& State() {
  static CountState s;
  return s;
}

// A quantity as the list shows it; `blankZero`: blank when it shows as zero at 4 places.
std::string Qty(const core::Decimal& d, bool blankZero = false) {
  return core::Clip(core::Format(d, blankZero ? "@n-15.4b" : "@n-15.4"));
}

// The count list's rows as the list shows them, made from the count rows when the list asks for one
// (a large company has hundreds of thousands: only the rows shown are ever made). The green bar
// belongs to positions, assigned once when the list is first shown.
class Rows : public ui::ListData {
 public:
  explicit Rows(const domain::CountList& counts) : counts_(counts) {}
  int RowCount() const override { return static_cast<int>(counts_.rows.size()); }
  // Fills the one buffer row_ and returns a reference to it, so a returned row is good only until
  // the next call. The figures are worked out at each request, which is why an edit shows without
  // any row being rebuilt.
  const ui::ListRow& Row(int index) const override {
    const std::size_t at = static_cast<std::size_t>(index);
    const domain::CountRow& c = counts_.rows[at];
    const domain::CountFigures f = counts_.Figures(c);
    row_.cells.resize(10);
    // The star in the first column marks a row whose figures report a missing cost.
    row_.cells[0].text = f.MissingCost() ? "*" : "";
    row_.cells[1].text = counts_.Item(c);
    row_.cells[2].text = counts_.Description(c);
    row_.cells[3].text = counts_.Location(c);
    row_.cells[4].text = counts_.Bin(c);
    row_.cells[5].text = counts_.Category(c);
    row_.cells[6].text = counts_.Unit(c);
    row_.cells[7].text = Qty(f.current);
    row_.cells[8].text = Qty(f.counted);
    row_.cells[9].text = Qty(f.adjustment, true);
    // Positions beyond the colour table get no colour, which covers requests made before Show has
    // filled it.
    const core::Colour bg = at < colours.size() ? colours[at] : core::kNoColour;
    for (ui::ListCell& cell : row_.cells) cell.colours.bg = bg;
    return row_;
  }
  std::vector<core::Colour> colours;  // of each position

 private:
  // Refers to the window's own list, so sorting or editing count_.rows changes what is shown
  // without copying.
  const domain::CountList& counts_;
  mutable ui::ListRow row_;
};

// Holds the counts in memory until Create writes them. Typing goes into entry_, EntryAccepted
// moves it into the current row's figures, and ShowEntry fills entry_ again whenever the highlight
// moves. The row dialogs and the confirmation exchange their values with this window through
// State.
class CountList : public ui::WindowManager {
 public:
  explicit CountList(const domain::TicketFileSet& set)
      : WindowManager(set.index == 0 ? "EnterInventoryCount" : "EnterInventoryCountB"), set_(set) {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    adjustments::RegisterAdjustmentWindows();
    SetIsListWindow(true);
    if (OpenWindow("EnterInventoryCount") != Level::kBenign) return Level::kFatal;
    ui::Window& w = window();
    list_ = Id("?CountList");
    w.Ctl(list_).list = &rows_;
    AddCloseButton(Id("?CANCEL"), ui::response::kCancelled);
    // The result is assigned into the existing count_, so the reference held by rows_ remains
    // valid. Until this line the list simply has no rows.
    count_ = domain::BuildCountList(set_);
    if (count_.omitted) w.Unhide(Id("?OmittedText"));
    if (set_.showRecordCount && pd::GLO.RECORDCOUNTS != 0) w.Unhide(Id("?LOC:RECORDCOUNTDISPLAY"));
    countText_ = std::to_string(count_.rows.size()) + (count_.rows.size() == 1 ? " Record" : " Records");
    Show();
    // The highlight is set before ShowEntry, which reads the current row to fill the entry field.
    if (!count_.rows.empty()) w.Ctl(list_).selected = 1;
    ShowEntry();
    return Level::kBenign;
  }

  Level Kill() override {
    // The control points at rows_, which goes away with this object, so the link is cut first.
    if (HasWindow()) window().Ctl(list_).list = nullptr;
    return WindowManager::Kill();
  }

  void BindControls() override {
    ui::Window& w = window();
    w.Bind("LOC:QuantityEdit", ui::BindVar(entry_));
    w.Bind("LOC:PromptForCost", ui::BindVar(promptForCost_));
    w.Bind("LOC:PercentComplete", ui::BindVar(percent_));
    w.Bind("LOC:RecordCountDisplay", ui::BindVar(countText_));
  }

  Level TakeNewSelection() override {
    if (event().control == list_) ShowEntry();
    return WindowManager::TakeNewSelection();
  }

  Level TakeFieldEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey && e.control == list_ && e.key == ui::key::kMouseLeft2)
      ChangeRow();
    if (e.kind == ui::EventKind::kHeaderPressed && e.control == list_) HeaderClicked(e.column, e.key);
    return WindowManager::TakeFieldEvent();
  }

  // Asks before entries are lost, but only if a row was edited and its adjustment is not zero; a
  // count that changes nothing closes without a question. After a successful Create the question
  // is skipped. Any answer but Yes clears the response and returns before the base class can carry
  // on with closing.
  Level TakeCloseEvent() override {
    if (!created_ && std::any_of(count_.rows.begin(), count_.rows.end(), [&](const domain::CountRow& r) {
          return r.edited != 0 && !count_.Figures(r).adjustment.IsZero();
        })) {
      if (ui::Message(
              "Current quantities have been added for one|or more items for which adjustment entries have|"
              "not yet been created.  If you close this window|now, these entries will be lost.  Are you "
              "sure|you want to close the window and lose these|entries?",
              "Confirm Losing Entries", MessageIcon::kQuestion, "&Yes|&No", 2) != 1) {
        SetResponse(ui::response::kNone);
        return Level::kNotify;
      }
    }
    return WindowManager::TakeCloseEvent();
  }

  Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?LOC:QuantityEdit"))
      EntryAccepted();
    else if (c == Id("?Change"))
      ChangeRow();
    else if (c == Id("?OK"))
      Create();
    return WindowManager::TakeAccepted();
  }

 private:
  // Null when no row is selected; the callers test for it. The pointer goes into count_.rows, so
  // after a sort it may stand for another row.
  domain::CountRow* Current() { return SelectedEntry(window(), list_, count_.rows); }

  void Show() {
    // The green bar is assigned once, after the list is built, and does not follow later sorts.
    if (!coloured_) {
      coloured_ = true;
      rows_.colours.resize(count_.rows.size());
      // Even indexes get the bar: rows 1, 3, 5 as the user counts them.
      for (std::size_t r = 0; r < count_.rows.size(); ++r)
        rows_.colours[r] = r % 2 == 0 ? pd::GLO.LISTBOXGREENBAR : core::kNoColour;
    }
    window().Touch();
  }

  // A click on a text column's header sorts by it ("[+]" ascending, "[-]" descending, toggled);
  // Shift+click returns to item, location, area. Other headers only select the first row.
  void HeaderClicked(int column, ui::KeyCode modifiers) {
    static const char* const kTitles[] = {"Item ID", "Description", "Location", "Area", "Category", "Unit"};
    ui::Control& list = window().Ctl(list_);
    auto& columns = list.format.columns;
    auto title = [&](int c) -> std::string& { return columns[static_cast<std::size_t>(c)].header; };
    using Row = domain::CountRow;
    std::vector<Row>& rows = count_.rows;
    const domain::CountList& texts = count_;
    if ((modifiers & ui::kShiftMod) != 0) {
      // The titles are also where the sort direction is kept, so restoring the plain ones makes
      // the next click on a column ascending.
      for (int c = 1; c <= 6 && c < static_cast<int>(columns.size()); ++c) title(c) = kTitles[c - 1];
      // The list's items are numbered in id order.
      std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return std::tuple(a.item, texts.Location(a), texts.Bin(a)) <
               std::tuple(b.item, texts.Location(b), texts.Bin(b));
      });
      Show();
      return;
    }
    if (column < 2 || column > 7 || column > static_cast<int>(columns.size())) {
      list.selected = rows.empty() ? 0 : 1;
      ShowEntry();
      return;
    }
    // Example: a click on Location arrives as column 4, so c is 3 and kTitles[2] is its plain
    // title. The first click sets "Location[+]"; the second finds that text and sets
    // "Location[-]"; a third goes back to "[+]".
    const int c = column - 1;  // 1..6 in the format's columns
    const std::string plain = kTitles[c - 1];
    // This must be read before the loop below resets the titles, or the mark would be gone and no
    // click could ever sort descending.
    const bool descending = title(c) == plain + "[+]";
    for (int o = 1; o <= 6 && o < static_cast<int>(columns.size()); ++o) title(o) = kTitles[o - 1];
    title(c) = plain + (descending ? "[-]" : "[+]");
    // The row's texts in the order's terms.
    using Key =
        std::tuple<std::string_view, std::string_view, std::string_view, std::string_view, std::string_view>;
    // Puts the clicked column first and the tie-breakers after it. The views point into the list's
    // texts, so comparing copies no strings. Five places are needed by the unit order; the shorter
    // orders leave the rest empty. Rows that tie on the whole key keep their previous order,
    // because the sort is stable.
    auto key = [c, &texts](const Row& r) -> Key {
      switch (c) {
        case 1:
          return {texts.Item(r), texts.Location(r), texts.Bin(r), {}, {}};
        case 2:
          return {texts.Description(r), texts.Location(r), texts.Bin(r), {}, {}};
        case 3:
          return {texts.Location(r), texts.Bin(r), texts.Item(r), {}, {}};
        case 4:
          return {texts.Bin(r), texts.Item(r), {}, {}, {}};
        case 5:
          return {texts.Category(r), texts.Item(r), texts.Location(r), texts.Bin(r), {}};
        default:
          return {texts.Unit(r), texts.Category(r), texts.Item(r), texts.Location(r), texts.Bin(r)};
      }
    };
    // The first key follows the direction; the others stay ascending.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
      const Key ka = key(a), kb = key(b);
      if (std::get<0>(ka) != std::get<0>(kb)) {
        return descending ? std::get<0>(kb) < std::get<0>(ka) : std::get<0>(ka) < std::get<0>(kb);
      }
      // Reached only when the first parts are equal, so this compares the tie-breakers. Sorted
      // descending by category, "Parts" comes before "Bolts", yet within "Parts" item A1 still
      // comes before A2.
      return ka < kb;
    });
    Show();
    // After a sort the old position holds some other row, so the highlight goes to the top and the
    // entry field is loaded from there.
    list.selected = rows.empty() ? 0 : 1;
    ShowEntry();
  }

  void ShowEntry() {
    // With no current row entry_ keeps its value, and only the display is refreshed.
    if (domain::CountRow* r = Current()) entry_ = count_.Figures(*r).counted;
    window().Display();
  }

  // Stores the typed count in the current row, asks for a cost if one is needed and moves on, so a
  // whole list can be counted without leaving the entry field.
  void EntryAccepted() {
    domain::CountRow* r = Current();
    if (r == nullptr) return;
    domain::EnterCount(count_.Edit(*r), entry_);
    // Tested after the count is stored, since the figures then include the new entry. The user can
    // turn the question off through the bound promptForCost_.
    if (count_.Figures(*r).MissingCost() && promptForCost_ != 0) {
      State().row = DialogRowOf(count_, *r);
      EditUnitCost();
      // No response is checked: RowDialog::Kill writes the unit cost back to State however that
      // dialog closes.
      count_.Edit(*r).unitCost = State().row.figures.unitCost;
    }
    Show();
    ui::Control& list = window().Ctl(list_);
    // On row 3 of 7 the highlight moves to 4; on row 7 it stays, so it never runs past the end.
    if (list.selected < static_cast<int>(count_.rows.size())) ++list.selected;
    ShowEntry();
    window().Select(Id("?LOC:QuantityEdit"));
  }

  void ChangeRow() {
    domain::CountRow* r = Current();
    if (r == nullptr) return;
    State().row = DialogRowOf(count_, *r);
    ui::Environment& env = ui::CurrentEnvironment();
    // Cleared so that a completed response left by an earlier window can't make a cancelled dialog
    // look accepted.
    env.SetResponse(ui::response::kNone);
    EditInventoryCount();
    // The dialog changes the count and the unit cost, never the row's item or place.
    if (env.Response() == ui::response::kCompleted) count_.Edit(*r) = State().row.figures;
    env.SetResponse(ui::response::kNone);
    Show();
    ShowEntry();
    window().Select(Id("?LOC:QuantityEdit"));
  }

  // Passes a series of checks before anything is written: missing costs, at least one adjustment,
  // the notice on the review, then the final confirmation. Each can return to the list with the
  // entries intact.
  void Create() {
    domain::CountReview review = domain::ReviewCount(count_);
    domain::Question q = domain::MissingCostQuestion(count_, review.missingCost);
    // Yes is answer 1 and goes back to the list; any other answer carries on with the costs still
    // missing.
    if (!q.title.empty() && ui::Message(q.text, q.title, MessageIcon::kQuestion, "&Yes|&No", 1) == 1) return;
    if (!review.anyAdjustment) {
      ui::Message(
          "Inventory Adjustments cannot be created until physical|quantities are entered for one or more "
          "items displayed|in the list.",
          "Unable to Create Adjustments", MessageIcon::kInformation);
      return;
    }
    const std::string notice = domain::CountNotice(count_, review);
    // An empty notice means there is nothing to warn about. The default button is No, so pressing
    // Enter does not go on by accident.
    if (!notice.empty() &&
        ui::Message(notice + "||Go on with the other adjustments?", "Confirm Adjustment Creation",
                    MessageIcon::kExclamation, "&Yes|&No", 2) != 1) {
      return;
    }
    core::Date date = core::Today();
    // The first set is always dated today and needs only a yes. The second lets the user choose
    // the date in its own dialog.
    if (set_.index == 0) {
      if (ui::Message(
              "A batch of Inventory Adjustments will now be created|from the entries made on this screen.  "
              "The values now|displayed in this window will be reset to zero, so make|certain you are ready "
              "to proceed before confirming.||Proceed with Creation of Adjustments?",
              "Confirm Adjustment Creation", MessageIcon::kQuestion, "&Yes|&No", 2) != 1) {
        return;
      }
    } else {
      // Reset on every pass, because State outlives the window and could still hold a yes from an
      // earlier batch. The date starts again from today for the same reason.
      State().confirmed = false;
      State().transactionDate = core::Today();
      ConfirmAdjustmentCreation();
      if (!State().confirmed) return;
      date = State().transactionDate;
    }
    window().Unhide(Id("?Progress"));
    percent_ = 0;
    int created = 0;
    domain::AdjustmentOutcome o = domain::CreateCountAdjustments(set_, count_, date, created);
    percent_ = 100;
    window().Hide(Id("?Progress"));
    // On failure the window stays open with its counts, and created_ stays false, so closing still
    // warns about losing them.
    if (!o.ok()) {
      ui::Message(o.message, o.title.empty() ? "Adjustments Not Created" : o.title,
                  MessageIcon::kExclamation);
      Show();
      return;
    }
    entry_ = 0;
    ui::Message("The batch of adjustments has been created and is now|ready for proof listing and posting.",
                "Process Complete");
    // Must be set before PostClose. The rows still hold their edited counts, and TakeCloseEvent
    // would otherwise ask about losing entries that have just been turned into adjustments.
    created_ = true;
    SetResponse(ui::response::kCompleted);
    PostClose();
  }

  const domain::TicketFileSet& set_;
  domain::CountList count_;
  // Declared after count_ because it is built on a reference to it.
  Rows rows_{count_};
  core::Decimal entry_;
  // Bound to a control, so it is a byte rather than a bool; asking for the cost is on when the
  // window opens.
  std::uint8_t promptForCost_ = 1;
  double percent_ = 0;
  std::string countText_;
  bool created_ = false;
  bool coloured_ = false;
  int list_ = 0;
};

// The row dialogs bind the current row's fields.
void BindRow(ui::Window& w, DialogRow& r) {
  // The bindings refer to the fields themselves, so `r` must stay in place as long as the window
  // uses them. RowDialog passes its own member for that reason.
  w.Bind("CQ:Item", ui::BindVar(r.item));
  w.Bind("CQ:Description", ui::BindVar(r.description));
  w.Bind("CQ:Location", ui::BindVar(r.location));
  w.Bind("CQ:Bin", ui::BindVar(r.bin));
  w.Bind("CQ:Category", ui::BindVar(r.category));
  w.Bind("CQ:Unit", ui::BindVar(r.unit));
  w.Bind("CQ:Current", ui::BindVar(r.figures.current));
  w.Bind("CQ:Counted", ui::BindVar(r.figures.counted));
  w.Bind("CQ:Adjustment", ui::BindVar(r.figures.adjustment));
  w.Bind("CQ:UnitCost", ui::BindVar(r.figures.unitCost));
}

// Serves two dialogs. With `change` true it edits count and cost and hands the row back only on
// OK; with false it asks for the unit cost alone. Both work on row_, a private copy of
// State().row.
class RowDialog : public ui::WindowManager {
 public:
  RowDialog(const char* name, bool change) : WindowManager(name), name_(name), change_(change) {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    adjustments::RegisterAdjustmentWindows();
    row_ = State().row;
    // A row without a cost gets a suggestion from the item: the standard cost when the company's
    // letter is 'S', otherwise the average cost. Example: standard 5.00 and average 4.25 give 5.00
    // under 'S' and 4.25 under any other letter. It goes into the private copy only, so cancelling
    // leaves the row without it.
    if (change_ && row_.figures.unitCost.IsZero()) {
      const char letter = domain::CompanyCostingLetter();
      domain::ItemCosts costs = domain::LoadItemCosts(row_.item);
      row_.figures.unitCost = letter == 'S' ? costs.standardCost : costs.averageCost;
    }
    if (change_) navigator_.Init();
    if (OpenWindow(name_) != Level::kBenign) return Level::kFatal;
    if (change_) {
      AddCloseButton(Id("?CANCEL"), ui::response::kCancelled);
      // Enter and the arrow keys move between the fields of the count (OK is left to Enter).
      navigator_.ExcludeControl(Id("?OK"));
      navigator_.SetAlerts(0);
    }
    window().Display();
    return Level::kBenign;
  }

  Level Kill() override {
    // The unit cost typed stays whatever way the unit cost dialog closes.
    if (!change_) State().row.figures.unitCost = row_.figures.unitCost;
    return WindowManager::Kill();
  }

  void BindControls() override { BindRow(window(), row_); }

  Level TakeAccepted() override {
    const int c = event().control;
    // Only the change dialog has the count; the unit cost dialog has no such control.
    if (change_ && c == Id("?CQ:Counted")) {
      // Entering the count again through the domain brings the figures in line with the typed
      // value, and Display then shows them.
      domain::EnterCount(row_.figures, row_.figures.counted);
      window().Display();
    } else if (c == Id("?OK")) {
      window().UpdateAll();
      if (change_) {
        // Repeated on OK because UpdateAll may just have brought in a count that was typed but
        // never accepted as a field.
        domain::EnterCount(row_.figures, row_.figures.counted);
        State().row = row_;
      }
      SetResponse(ui::response::kCompleted);
      PostClose();
      return Level::kBenign;
    }
    return WindowManager::TakeAccepted();
  }

 private:
  const char* name_;
  bool change_;
  DialogRow row_;
  FieldNavigator navigator_{*this};
};

// Answers through State: `confirmed` is set only by Yes or the Y key, and Create looks at nothing
// else to decide. No, N or any other way of closing leaves it false, as Create set it.
class ConfirmDialog : public ui::WindowManager {
 public:
  ConfirmDialog() : WindowManager("ConfirmAdjustmentCreation") {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    adjustments::RegisterAdjustmentWindows();
    if (OpenWindow("ConfirmAdjustmentCreation") != Level::kBenign) return Level::kFatal;
    AddCloseButton(Id("?No"), ui::response::kCancelled);
    window().Alert('Y');
    window().Alert('N');
    window().Display();
    return Level::kBenign;
  }

  // The field edits State's date directly, so a date typed before a No remains there. Create
  // ignores it in that case and sets the date again on its next pass.
  void BindControls() override { window().Bind("MOD:TransactionDate", ui::BindVar(State().transactionDate)); }

  Level TakeEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey && (e.key == 'Y' || e.key == 'N')) {
      // Y answers as the Yes button does: with the date as it was just typed.
      if (e.key == 'Y') {
        window().UpdateAll();
        State().confirmed = true;
      }
      SetResponse(e.key == 'Y' ? ui::response::kCompleted : ui::response::kCancelled);
      PostClose();
      return Level::kBenign;
    }
    return WindowManager::TakeEvent();
  }

  Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?Yes")) {
      // Brings in a date that was typed but not yet accepted, before Create reads it.
      window().UpdateAll();
      State().confirmed = true;
      SetResponse(ui::response::kCompleted);
      PostClose();
      return Level::kBenign;
    }
    if (c == Id("?Calendar")) {
      ui::CalendarRequest r;
      r.date = State().transactionDate;
      r.title = "Select a Date";
      // A calendar closed without a choice returns no value, and the date stays as it was.
      if (auto d = ui::CurrentPrompter().Calendar(r)) State().transactionDate = *d;
      window().Display();
    }
    return WindowManager::TakeAccepted();
  }
};

}  // namespace

// The window lives for this call only, so counts not turned into adjustments are gone when it
// returns.
void RunCountEntry(const domain::TicketFileSet& set) {
  CountList(set).Run();
}

void EnterInventoryCount() {
  RunCountEntry(domain::FirstTicketSet());
}
void EnterInventoryCountB() {
  RunCountEntry(domain::SecondTicketSet());
}
// Expects State().row to be filled by the caller; the edited row is there afterwards only if the
// response is completed.
void EditInventoryCount() {
  RowDialog("EditInventoryCount", true).Run();
}
// Expects State().row as well, but changes only the unit cost in it.
void EditUnitCost() {
  RowDialog("EditUnitCost", false).Run();
}
// Whoever calls this must clear State().confirmed and set the starting date first, as the dialog
// does neither.
void ConfirmAdjustmentCreation() {
  ConfirmDialog().Run();
}
PLRIN_PROCEDURE(EnterInventoryCount);
PLRIN_PROCEDURE(EnterInventoryCountB);
PLRIN_PROCEDURE(EditInventoryCount);
PLRIN_PROCEDURE(EditUnitCost);
PLRIN_PROCEDURE(ConfirmAdjustmentCreation);

}  // namespace plr::in
