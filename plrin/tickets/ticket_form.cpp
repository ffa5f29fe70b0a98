// UpdateINTicket / UpdateINTickB: the ticket form over a ticket file set. The header fields and the
// line defaults are bound to the form's own header record; the lines tab lists plain lines and the
// assembly tree (components under an expanded assembly), the assemblies tab lists the assemblies and
// the notes tab the ticket's notes. Lines and assemblies are written by their own forms; OK hands
// the header, the filled tags and the kind to the ticket service, which stores them in one
// transaction with the ticket number. Cancel of a new ticket removes everything its forms wrote.
// The working lists (tags, rows) are members of the window.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/data/file_manager.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_manager.h"
#include "plrin/domain/batches/ticket_ops.h"
#include "plrin/domain/tickets/purchase_orders.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/form_keys.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/list_rows.h"
#include "plrin/frame/print_menu.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/queue_sort_header.h"
#include "plrin/frame/record_binding.h"
#include "plrin/frame/row_locator.h"
#include "plrin/frame/text_case.h"
#include "plrin/ticket_frame/line_entry.h"
#include "plrin/ticket_frame/set_form.h"
#include "plrin/ticket_frame/ticket_common.h"
#include "plrin/tickets/pick_ticket_print.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in {

namespace {

namespace pd = plr::plrdata;
using namespace plr::in::tickets;
using domain::TicketLine;
using ui::Level;

using Rows = ui::RowList;

// One row of the lines tab.
struct LineRow {
  int type = 0;  // 0 plain line, 1 assembly, 2 component line
  std::uint32_t detailId = 0;
  std::uint32_t assemblyId = 0;
};

// The default destination's field and prompt of each destination kind.
constexpr const char* kDefaultFields[] = {"?INT:DefaultLocTo", "?INT:DefaultJobID", "?INT:DefaultEquipmentID",
                                          "?INT:DefaultAccount"};
constexpr const char* kDefaultPrompts[] = {"Location ID:", "Job ID:", "Equipment ID:", "GL Account:"};
constexpr const char* kDefaultButtons[] = {"?CALLLOOKUP:2", "?CALLLOOKUP:3", "?CALLLOOKUP:4",
                                           "?CALLLOOKUP:5"};

class TicketForm : public SetForm {
 public:
  explicit TicketForm(const domain::TicketFileSet& set) : SetForm(std::string(set.ticketProcedure), set) {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    if (request() == ui::request::kDelete) {
      DeleteTicketInBuffer();
      return Level::kFatal;
    }
    if (request() == ui::request::kInsert) {
      if (!PrimeNewTicket()) return Level::kFatal;
      enteringNew_ = true;
    } else {
      header_ = HeaderBuffer(set_);
      asRead_ = header_;
    }
    opening_ = header_;
    if (OpenWindow("UpdateINTicket") != Level::kBenign) return Level::kFatal;
    ui::Window& w = window();
    SetHelpTopic(WindowHelpTopic("Pick_Tickets", "in_inventory_insert_or_change_a_pick_ticket"));
    w.title = RequestTitle("Adding a Pick Ticket", "Changing a Pick Ticket") + InBatchText();
    AskBeforeCancel(set_.confirmCancel);
    lineList_ = Id("?LIST");
    assemblyList_ = Id("?LIST:2");
    noteList_ = Id("?LIST:3");
    w.Ctl(lineList_).list = &lineRows_;
    w.Ctl(assemblyList_).list = &assemblyRows_;
    w.Ctl(noteList_).list = &noteRows_;
    // The tag columns show the check boxes of the filled tags.
    for (int list : {lineList_, assemblyList_}) w.Ctl(list).iconTable = {"", "~checkoff.ico", "~checkon.ico"};
    w.SetText(Id("?DASSHOWTAG:2"), kShowTagLabels[kShowAll]);
    for (const domain::AssemblyHeader& a : files_.AssembliesOf(header_.TicketID)) {
      if (header_.Type != "T" && a.Filled != 0) taggedAssemblies_.insert(a.RecordID);
    }
    for (const TicketLine& l : files_.LinesOfTicket(header_.TicketID)) {
      if (l.Filled != 0) taggedLines_.insert(l.DetailID);
    }
    SetUpFormKeys();
    ShowDefaultField();
    Refresh();
    return Level::kBenign;
  }

  // F2 and the date keys on the date; the rest (F2 on the defaults) as every set form takes them.
  Level TakeFieldEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey && e.control == Id("?INT:Date")) {
      if (request() == ui::request::kView) return Level::kBenign;
      window().Update(e.control);
      if (e.key == ui::key::kF2) {
        PickDate();
      } else {
        header_.Date = siblings::EDITDATE(header_.Date, std::to_string(e.key));
      }
      ShowValueAgain(window(), e.control);
      window().Display();
      return Level::kBenign;
    }
    return SetForm::TakeFieldEvent();
  }

  Level Kill() override {
    if (HasWindow()) {
      window().Ctl(lineList_).list = nullptr;
      window().Ctl(assemblyList_).list = nullptr;
      window().Ctl(noteList_).list = nullptr;
    }
    // A new ticket that was not saved takes its header (stored with its first line), lines,
    // assemblies and notes with it, in one transaction.
    SetTicketProposal(set_, std::nullopt);
    if (InsertAbandoned() && !stored_ && !stale_ && header_.TicketID != 0) {
      DiscardNew(domain::RemoveTicket(files_, header_.TicketID), files_.Headers());
    }
    return WindowManager::Kill();
  }

  void BindControls() override {
    ui::Window& w = window();
    BindRecordFields(w, pd::INTICKETSchema(), &header_);
    w.Bind("LOC:LineCount", ui::BindVar(lineCount_));
    w.Bind("LOC:AssemblyCount", ui::BindVar(assemblyCount_));
  }

  Level TakeEvent() override {
    const ui::Event& e = event();
    // Insert and Alt+I add a row on the showing tab, wherever the focus is (the lists too).
    if (e.kind == ui::EventKind::kAlertKey && (e.key == ui::key::kInsert || e.key == (ui::kAltMod | 'I'))) {
      static constexpr const char* kAdd[] = {"?INSERTDETAIL", "?INSERTASSEMBLY", "?INSERTNOTE"};
      const int tab = window().Ctl(Id("?Sheet")).selected;
      if (tab >= 1 && tab <= 3) window().Post(ui::EventKind::kAccepted, Id(kAdd[tab - 1]));
      return Level::kBenign;
    }
    if (e.kind == ui::EventKind::kAlertKey && e.control == lineList_) {
      if (e.key == ui::key::kMouseLeft2) ChangeLine();
      if (e.key == ui::key::kSpace) ToggleExpanded();
      return Level::kBenign;
    }
    if (e.kind == ui::EventKind::kAlertKey && e.control == assemblyList_ && e.key == ui::key::kMouseLeft2) {
      RunAssembly(ui::request::kChange, SelectedAssembly());
      return Level::kBenign;
    }
    // A click in the first column of a bundle header expands or collapses it; a click in the tag
    // column of the assemblies list tags as the button does. The lists still see the selection.
    if (e.control == lineList_ && e.IsClickInColumn(1)) ToggleExpanded();
    if (e.control == assemblyList_ && e.IsClickInColumn(1)) {
      window().Post(ui::EventKind::kAccepted, Id("?DASTAG:2"));
    }
    // Space on the assemblies list tags as the button does.
    if (e.kind == ui::EventKind::kAlertKey && e.control == assemblyList_ && e.key == ui::key::kSpace) {
      window().Post(ui::EventKind::kAccepted, Id("?DASTAG:2"));
      return Level::kBenign;
    }
    if (e.kind == ui::EventKind::kAlertKey && e.control == Id("?PRINT") && e.key == ui::key::kMouseRight) {
      PrintPopup();
      return Level::kBenign;
    }
    return WindowManager::TakeEvent();
  }

  Level Accepted(int c) override {
    ui::Window& w = window();
    const bool view = request() == ui::request::kView;
    if (c == Id("?INT:Type")) {
      Refresh();
    } else if (c == Id("?INT:DefaultType")) {
      ShowDefaultField();
    } else if (!view && DefaultEntered(c)) {
      w.Display();
      return Level::kBenign;
    } else if (c == Id("?POPCALENDAR") && !view) {
      PickDate();
    } else if (c == Id("?NOTES")) {
      BrowseNotes();
    } else if (IsWrite(c) && RefuseReadOnly()) {
      // A read-only user is refused every Add, Delete and Generate Purchase Orders, to view too.
    } else if ((c == Id("?INSERTNOTE") || c == Id("?CHANGENOTE") || c == Id("?DELETENOTE")) && !view) {
      RunNote(c == Id("?INSERTNOTE")   ? ui::request::kInsert
              : c == Id("?CHANGENOTE") ? ui::request::kChange
                                       : ui::request::kDelete);
    } else if (c == Id("?INSERTDETAIL") && !view) {
      RunLine(ui::request::kInsert, 0);
    } else if (c == Id("?CHANGEDETAIL") && !view) {
      ChangeLine();
    } else if (c == Id("?DELETEDETAIL") && !view) {
      DeleteLine();
    } else if (c == Id("?TAG")) {
      if (const LineRow* r = SelectedLine()) ToggleRow(*r);
      Refresh();
    } else if (c == Id("?TAGALL") || c == Id("?UNTAGALL")) {
      taggedLines_.clear();
      taggedTreeRows_.clear();
      if (c == Id("?TAGALL")) {
        for (const LineRow& r : lines_) ToggleRow(r);
      }
      Refresh();
    } else if (c == Id("?INSERTASSEMBLY") && !view) {
      RunAssembly(ui::request::kInsert, 0);
    } else if (c == Id("?CHANGEASSEMBLY") && !view) {
      RunAssembly(ui::request::kChange, SelectedAssembly());
    } else if (c == Id("?DELETEASSEMBLY") && !view) {
      DeleteAssembly(SelectedAssembly());
    } else if (c == Id("?DASTAG:2")) {
      if (std::uint32_t id = SelectedAssembly()) Toggle(taggedAssemblies_, id);
      Refresh();
    } else if (c == Id("?DASREVTAG:2")) {
      for (const domain::AssemblyHeader& a : assemblies_) Toggle(taggedAssemblies_, a.RecordID);
      Refresh();
    } else if (c == Id("?DASSHOWTAG:2")) {
      tagFilter_ = static_cast<TagFilter>((tagFilter_ + 1) % 3);
      w.SetText(c, kShowTagLabels[tagFilter_]);
      w.Ctl(c).tip = kShowTagLabels[tagFilter_];
      Refresh();
    } else if (c == Id("?DASTAGALL:2") || c == Id("?DASUNTAGALL:2")) {
      taggedAssemblies_.clear();
      if (c == Id("?DASTAGALL:2")) {
        for (const domain::AssemblyHeader& a : assemblies_) taggedAssemblies_.insert(a.RecordID);
      }
      Refresh();
    } else if (c == Id("?GENERATEPO") && !view) {
      GeneratePurchaseOrders();
    } else if (c == Id("?PRINT")) {
      Print();
    }
    w.Display();
    return WindowManager::TakeAccepted();
  }

 private:
  // The assemblies tab's tag filter, cycled by "sho&W tags", and the button's label in each state.
  enum TagFilter { kShowAll, kShowingTagged, kShowingUntagged };
  static constexpr const char* kShowTagLabels[] = {"Show All", "Showing Tagged", "Showing UnTagged"};

  // The buttons that write: Add and Delete on every tab, Generate Purchase Orders.
  bool IsWrite(int c) {
    for (const char* b : {"?INSERTDETAIL", "?DELETEDETAIL", "?INSERTASSEMBLY", "?DELETEASSEMBLY",
                          "?INSERTNOTE", "?DELETENOTE", "?GENERATEPO"}) {
      if (c == Id(b)) return true;
    }
    return false;
  }

  static void Toggle(std::set<std::uint32_t>& tags, std::uint32_t id) {
    if (!tags.erase(id)) tags.insert(id);
  }

  // The tag of a row of the lines tab. A plain line's tag is its filled flag at OK; a bundle header
  // or a component row is tagged on the screen only (it counts for nothing stored).
  std::pair<int, std::uint32_t> TreeKey(const LineRow& r) const {
    return {r.type, r.type == 1 ? r.assemblyId : r.detailId};
  }
  bool RowTagged(const LineRow& r) const {
    return r.type == 0 ? taggedLines_.count(r.detailId) != 0 : taggedTreeRows_.count(TreeKey(r)) != 0;
  }
  void ToggleRow(const LineRow& r) {
    if (r.type == 0) {
      Toggle(taggedLines_, r.detailId);
    } else if (!taggedTreeRows_.erase(TreeKey(r))) {
      taggedTreeRows_.insert(TreeKey(r));
    }
  }

  // The tag column of a row: the check box of its tag (icon 2 tagged, 1 not).
  static void MarkTag(ui::ListCell& cell, bool tagged) {
    cell.text.clear();
    cell.icon = tagged ? 2 : 1;
  }

  // A delete request removes the ticket in the header buffer with its lines, assemblies and notes
  // (their commitments and reservations given back), as the batch list's Delete does, without
  // showing the form: the caller has asked. The response is 1 when the ticket was removed.
  void DeleteTicketInBuffer() {
    const std::uint32_t id = HeaderBuffer(set_).TicketID;
    if (id == 0 || files_.FetchHeader(id) != data::Status::kOk) return;
    const batches::Outcome o = batches::DeleteTicket(set_, id, pd::GLO.LOGUSERACTIVITY == 2);
    if (!o.ok) {
      ui::Message(o.message, "", ui::MessageIcon::kExclamation);
      return;
    }
    SetResponse(ui::response::kCompleted);
  }

  void ShowDefaultField() {
    ui::Window& w = window();
    const DestinationKind shown = DestinationOf(header_.DefaultType.str());
    ShowDestinationControl(kDefaultFields, shown);
    ShowDestinationControl(kDefaultButtons, shown);
    w.SetText(Id("?DefaultToPrompt"), kDefaultPrompts[shown]);
  }

  // A default entered or its lookup button: a typed value not on file opens the lookup (cancelled:
  // the focus goes back to the field, false); a button opens its lookup directly. False for another
  // control.
  bool DefaultEntered(int c) {
    ui::Window& w = window();
    auto take = [&](const char* entry, const char* button, bool onFile, auto&& lookup) {
      if (c == Id(button)) {
        lookup();
        return true;
      }
      if (c != Id(entry)) return false;
      KeepOrLookUp(w, c, onFile, lookup);
      return true;
    };
    auto& h = header_;
    return take("?INT:DefaultLocFrom", "?CALLLOOKUP",
                h.DefaultLocFrom.IsBlank() || LocationExists(h.DefaultLocFrom.str()),
                [&] { return LookUpLocation(h.DefaultLocFrom); }) ||
           take("?INT:DefaultLocTo", "?CALLLOOKUP:2",
                h.DefaultLocTo.IsBlank() || LocationExists(h.DefaultLocTo.str()),
                [&] { return LookUpLocation(h.DefaultLocTo); }) ||
           take("?INT:DefaultJobID", "?CALLLOOKUP:3",
                h.DefaultJobID.IsBlank() || JobExists(h.DefaultJobID.str()),
                [&] { return LookUpJob(h.DefaultJobID); }) ||
           take("?INT:DefaultEquipmentID", "?CALLLOOKUP:4",
                h.DefaultEquipmentID.IsBlank() || EquipmentExists(h.DefaultEquipmentID.str()),
                [&] { return LookUpEquipment(h.DefaultEquipmentID); }) ||
           take("?INT:DefaultAccount", "?CALLLOOKUP:5",
                h.DefaultAccount.IsBlank() || AccountExists(h.DefaultAccount.str()),
                [&] { return LookUpAccount(h.DefaultAccount); });
  }

  // OK's check of the defaults a ticket of lines gives its new lines: each one given is on file.
  bool DefaultsOnFile() {
    if (header_.Type == "A") return true;
    const domain::TicketHeader& h = header_;
    const DestinationKind kind = DestinationOf(h.DefaultType.str());
    auto blankOr = [](const auto& field, bool onFile) { return field.IsBlank() || onFile; };
    return AllOnFile(
        window(),
        {{Id("?INT:DefaultLocFrom"), "Location", h.DefaultLocFrom.str(),
          blankOr(h.DefaultLocFrom, LocationExists(h.DefaultLocFrom.str()))},
         {Id("?INT:DefaultLocTo"), "Location", h.DefaultLocTo.str(),
          kind != kToLocation || blankOr(h.DefaultLocTo, LocationExists(h.DefaultLocTo.str()))},
         {Id("?INT:DefaultJobID"), "Job", h.DefaultJobID.str(),
          kind != kToJob || blankOr(h.DefaultJobID, JobExists(h.DefaultJobID.str()))},
         {Id("?INT:DefaultEquipmentID"), "Equipment", h.DefaultEquipmentID.str(),
          kind != kToEquipment || blankOr(h.DefaultEquipmentID, EquipmentExists(h.DefaultEquipmentID.str()))},
         {Id("?INT:DefaultAccount"), "GL Account", h.DefaultAccount.str(),
          kind != kToAccount || blankOr(h.DefaultAccount, AccountExists(h.DefaultAccount.str()))}});
  }

  // The calendar "Select a Date" on the ticket's date; a chosen date replaces it.
  void PickDate() {
    window().Update(Id("?INT:Date"));
    ui::CalendarRequest r;
    r.date = header_.Date;
    r.title = "Select a Date";
    if (const auto chosen = ui::CurrentPrompter().Calendar(r)) header_.Date = *chosen;
    window().Display();
  }

  // Notes...: the notes list of the ticket.
  void BrowseNotes() {
    window().UpdateAll();
    pd::JOBFIELD = std::string(set_.notesOwner);
    pd::REPORTFILTER = core::Text<15>(std::to_string(header_.TicketID)).Padded() +
                       "Notes for Unposted Inventory Pick Ticket " + core::Clip(header_.TicketNumber.str());
    CallWithRequest(ui::request::kNone, &siblings::BROWSENOTE);
    Refresh();
  }

  // Add, Change and Delete on the notes tab: the note form with the tab's request (Add and Delete
  // refused to a read-only user).
  void RunNote(int request) {
    if (request != ui::request::kChange && RefuseReadOnly()) return;
    if (request != ui::request::kInsert) {
      const std::uint32_t* id = SelectedEntry(window(), noteList_, noteIds_);
      if (id == nullptr) return;
      pd::NOTE.RecordID = *id;
      if (pd::Access.NOTES.TryFetch("KeyRecordID") != data::Status::kOk) return;
    }
    if (request == ui::request::kDelete &&
        ui::Message("Are you sure you want to delete the highlighted record?", "Confirm Delete",
                    ui::MessageIcon::kQuestion, "&Yes|&No", 2) != 1) {
      return;
    }
    pd::JOBFIELD = std::string(set_.notesOwner);
    pd::REPORTFILTER = std::to_string(header_.TicketID);
    CallWithRequest(request, &siblings::UPDATENOTES);
    Refresh();
  }

  // Rebuilds the three lists and shows the tabs of the ticket's kind.
  void Refresh() {
    ui::Window& w = window();
    auto text = [](const std::string& v, const char* pic) { return ui::FormatValue(core::Value(v), pic); };
    auto number = [](const core::Decimal& v, const char* pic) {
      return ui::FormatValue(core::Value(v), pic);
    };

    lines_.clear();
    lineRows_.rows.clear();
    plainLines_ = files_.LinesOfTicket(header_.TicketID);
    for (const TicketLine& l : plainLines_) {
      ItemFacts item = ReadItem(l.ItemID.str());
      ui::ListRow r;
      r.cells.resize(6);
      MarkTag(r.cells[0], taggedLines_.count(l.DetailID) != 0);
      r.cells[1].text = text(l.ItemID.str(), "@s26");
      r.cells[2].text = text(item.description, "@s60");
      r.cells[3].text = number(l.ExtQuantity, "@n-17.4");
      r.cells[4].text =
          item.bundle ? std::string("Inventory") : core::Clip(l.LocationFrom.str()) + " " + l.BinFrom.str();
      r.cells[5].text = Destination(l);
      lineRows_.rows.push_back(std::move(r));
      lines_.push_back({0, l.DetailID, 0});
    }
    assemblies_ = files_.AssembliesOf(header_.TicketID);
    // Among the lines only bundle headers show, each with its components when expanded.
    for (const domain::AssemblyHeader& a : assemblies_) {
      if (!domain::IsBundleHeader(files_.Set(), a)) continue;
      ItemFacts item = ReadItem(a.ItemID.str());
      ui::ListRow r;
      r.cells.resize(6);
      const LineRow header{1, 0, a.RecordID};
      MarkTag(r.cells[0], RowTagged(header));
      r.cells[1].text = std::string(a.Expanded != 0 ? "-" : "+") + " " + a.ItemID.str();
      r.cells[2].text = text(item.description, "@s60");
      r.cells[3].text = number(a.Quantity, "@n-17.4");
      r.cells[4].text = core::Clip(a.Location.str()) + " " + a.Bin.str();
      r.cells[5].text = "Assembly";
      lineRows_.rows.push_back(std::move(r));
      lines_.push_back(header);
      if (a.Expanded == 0) continue;
      for (const TicketLine& c : files_.LinesOfAssembly(a.RecordID)) {
        ui::ListRow cr;
        cr.cells.resize(6);
        const LineRow component{2, c.DetailID, a.RecordID};
        MarkTag(cr.cells[0], RowTagged(component));
        cr.cells[1].text = "    " + c.ItemID.str();
        cr.cells[1].treeLevel = 1;
        cr.cells[2].text = "  " + ReadItem(c.ItemID.str()).description;
        cr.cells[3].text = number(c.Quantity, "@n-17.4");
        cr.cells[4].text = core::Clip(c.LocationFrom.str()) + " " + c.BinFrom.str();
        lineRows_.rows.push_back(std::move(cr));
        lines_.push_back(component);
      }
    }

    assemblySort_.SortRows(assemblies_, AssemblyValue);
    assemblyLocator_.Aim(assemblySort_.order());
    assemblyRows_.rows.clear();
    shownAssemblies_.clear();
    for (const domain::AssemblyHeader& a : assemblies_) {
      const bool tagged = taggedAssemblies_.count(a.RecordID) != 0;
      if ((tagFilter_ == kShowingTagged && !tagged) || (tagFilter_ == kShowingUntagged && tagged)) continue;
      shownAssemblies_.push_back(a);
      ui::ListRow r;
      r.cells.resize(4);
      MarkTag(r.cells[0], taggedAssemblies_.count(a.RecordID) != 0);
      r.cells[1].text = text(a.ItemID.str(), "@s25");
      r.cells[2].text = text(ReadItem(a.ItemID.str()).description, "@s40");
      r.cells[3].text = number(a.Quantity, "@n-16.4");
      assemblyRows_.rows.push_back(std::move(r));
    }

    noteRows_.rows.clear();
    noteIds_.clear();
    pd::NOTESRecord note;
    data::FileManager notes(pd::NOTESSchema(), note);
    note.Filename = std::string(set_.notesOwner);
    note.EntityID = std::to_string(header_.TicketID);
    if (notes.SetPrefix("KeyEntityID", 2) == data::Status::kOk) {
      while (notes.TryNext() == data::Status::kOk) {
        ui::ListRow r;
        r.cells.resize(3);
        r.cells[0].text = ui::FormatValue(core::Value(static_cast<std::int64_t>(note.Date.value)), "@d1b");
        r.cells[1].text = note.Heading.str();
        r.cells[2].text = core::Sub(note.Note.str(), 1, 255);
        noteRows_.rows.push_back(std::move(r));
        noteIds_.push_back(note.RecordID);
      }
    }

    for (Rows* rows : {&lineRows_, &assemblyRows_, &noteRows_})
      BandRows(rows->rows, env().Options().listGreenBar);
    for (int list : {lineList_, assemblyList_, noteList_}) {
      ui::Control& ctl = w.Ctl(list);
      const int count = ctl.list->RowCount();
      if (ctl.selected > count) ctl.selected = count;
      if (ctl.selected == 0 && count > 0) ctl.selected = 1;
    }
    if (set_.showRecordCount && env().Options().recordCounts) {
      auto counted = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " Record" : " Records"); };
      lineCount_ = counted(lineRows_.rows.size());
      assemblyCount_ = counted(assemblyRows_.rows.size());
      w.Unhide(Id("?LineCount"));
      w.Unhide(Id("?AssemblyCount"));
    }
    // The kind: 'A' shows the assemblies tab, 'T' the lines tab and the defaults.
    const bool kindA = header_.Type == "A";
    if (kindA) {
      w.Hide(Id("?TAB1"));
      w.Hide(Id("?DefaultGroup"));
      w.Unhide(Id("?TAB2"));
    } else {
      w.Unhide(Id("?TAB1"));
      w.Unhide(Id("?DefaultGroup"));
      w.Hide(Id("?TAB2"));
    }
    const int sheet = Id("?Sheet");
    const int shown = w.Ctl(sheet).selected;
    if ((kindA && shown == 1) || (!kindA && shown == 2) || shown == 0) w.ChooseTab(sheet, kindA ? 2 : 1);
    // The kind can change only while the ticket has neither lines nor assemblies.
    const bool editing = request() == ui::request::kInsert || request() == ui::request::kChange;
    if (editing && plainLines_.empty() && assemblies_.empty()) {
      w.Enable(Id("?INT:Type"));
    } else {
      w.Disable(Id("?INT:Type"));
    }
    w.Touch();
    w.Display();
  }

  // The history key on the header fields, the description's text case, the sort header of the
  // assemblies list and the column fitting of the assemblies and notes lists.
  void SetUpFormKeys() {
    for (const char* c : {"?INT:TicketNumber", "?INT:Description", "?INT:Date", "?INT:Type",
                          "?INT:DefaultLocFrom", "?INT:DefaultType", "?INT:DefaultLocTo", "?INT:DefaultJobID",
                          "?INT:DefaultEquipmentID", "?INT:DefaultAccount"}) {
      AddHistoryField(Id(c));
    }
    textCase_.Add(Id("?INT:Description"), std::string(set_.headerPrefix) + ":Description");
    keys_.Arm(Id("?OK"));
    PairLookups({{"?INT:DefaultLocFrom", "?CALLLOOKUP"},
                 {"?INT:DefaultLocTo", "?CALLLOOKUP:2"},
                 {"?INT:DefaultJobID", "?CALLLOOKUP:3"},
                 {"?INT:DefaultEquipmentID", "?CALLLOOKUP:4"},
                 {"?INT:DefaultAccount", "?CALLLOOKUP:5"}});
    ArmDestinationKeys("?INT:DefaultType");
    window().Alert(ui::key::kInsert);
    window().Alert(ui::kAltMod | 'I');
    window().Alert(Id("?INT:Date"), ui::key::kF2);
    for (const ui::KeyCode k : siblings::EditDateKeys()) window().Alert(Id("?INT:Date"), k);
    assemblySort_.LISTCONTROL = assemblyList_;
    assemblySort_.Init({"", "INAH:ItemID", "INAH:Description", "INAH:Quantity"}, nullptr);
    assemblySort_.USESORTCOLORS = 0;
    sizer_.Init();
    sizer_.AddListBox(assemblyList_);
    sizer_.AddListBox(noteList_);
    assemblyLocator_.Arm(assemblyList_);
  }

  static core::Value AssemblyValue(const domain::AssemblyHeader& a, std::string_view field) {
    if (field == "INAH:TICKETID") return core::Value(std::int64_t{a.TicketID});
    if (field == "INAH:ITEMID") return core::Value(a.ItemID.str());
    if (field == "INAH:DESCRIPTION") return core::Value(ReadItem(a.ItemID.str()).description);
    return core::Value(a.Quantity);
  }

  static std::string Destination(const TicketLine& l) {
    const std::string type = l.Type.str();
    if (type == "Job") return "Job " + core::Clip(l.JobID.str()) + " " + l.CostCode.str();
    if (type == "GL Account") return "Account " + l.Account.str();
    if (type == "Location") return core::Clip(l.LocationTo.str()) + " " + l.BinTo.str();
    if (type == "Equipment") return "Equip. " + core::Clip(l.EquipmentID.str()) + " " + l.CostCategory.str();
    return {};
  }

  const LineRow* SelectedLine() { return SelectedEntry(window(), lineList_, lines_); }

  std::uint32_t SelectedAssembly() {
    const domain::AssemblyHeader* a = SelectedEntry(window(), assemblyList_, shownAssemblies_);
    return a != nullptr ? a->RecordID : 0;
  }

  // Runs a form of the ticket's lines or assemblies with the header as on the form.
  template <class F>
  void CallForm(int request, F&& form) {
    window().UpdateAll();
    HeaderBuffer(set_) = header_;
    CallWithRequest(request, std::forward<F>(form));
    TakeStoredHeader();
    Refresh();
  }

  // A new ticket's header is stored with its first line or assembly, with its number: the form goes
  // on over the stored header (saved over as read then) and shows the number it took.
  void TakeStoredHeader() {
    if (asRead_ || files_.FetchHeader(header_.TicketID) != data::Status::kOk) return;
    const domain::TicketHeader stored = files_.header();
    if (!(stored.TicketNumber == header_.TicketNumber)) {
      ui::Message(domain::TicketNumberChangeText(header_.TicketNumber.str(), stored.TicketNumber.str()),
                  "Ticket Number Change", ui::MessageIcon::kInformation);
      header_.TicketNumber = stored.TicketNumber;
    }
    proposed_.reset();
    SetTicketProposal(set_, std::nullopt);
    asRead_ = stored;
  }

  void RunLine(int request, std::uint32_t detailId) {
    if (!LoadLine(request, detailId)) return;
    CallForm(request, [this] { RunLineForm(set_, false); });
  }

  void RunAssembly(int request, std::uint32_t recordId) {
    if (request == ui::request::kChange) {
      if (recordId == 0 || files_.FetchAssembly(recordId) != data::Status::kOk) return;
      AssemblyBuffer(set_) = files_.assembly();
    } else {
      AssemblyBuffer(set_) = {};
    }
    CallForm(request, [this] { RunAssemblyForm(set_); });
  }

  void ChangeLine() {
    if (request() == ui::request::kView) return;
    const LineRow* r = SelectedLine();
    if (!r) return;
    if (r->type == 0) {
      RunLine(ui::request::kChange, r->detailId);
    } else {
      RunAssembly(ui::request::kChange, r->assemblyId);
    }
  }

  void DeleteLine() {
    if (RefuseReadOnly()) return;
    const LineRow* r = SelectedLine();
    if (!r) return;
    if (r->type == 2) {
      ui::Message(
          "You cannot delete an individual component from this screen.  Please edit the Bundle Header "
          "record if you wish to delete a component.",
          "Cannot Delete", ui::MessageIcon::kExclamation);
      return;
    }
    if (ui::Message("Are you sure you want to delete the highlighted record?", "Confirm Delete",
                    ui::MessageIcon::kQuestion, "&Yes|&No", 2) != 1) {
      return;
    }
    const LineRow row = *r;
    if (row.type == 0) {
      ShowOutcome(domain::DeleteLine(files_, row.detailId));
      taggedLines_.erase(row.detailId);
    } else {
      ShowOutcome(domain::DeleteAssembly(files_, row.assemblyId));
      taggedAssemblies_.erase(row.assemblyId);
    }
    Refresh();
  }

  void DeleteAssembly(std::uint32_t recordId) {
    if (RefuseReadOnly() || recordId == 0) return;
    if (ui::Message("Are you sure you want to delete the highlighted record?", "Confirm Delete",
                    ui::MessageIcon::kQuestion, "&Yes|&No", 2) != 1) {
      return;
    }
    ShowOutcome(domain::DeleteAssembly(files_, recordId));
    taggedAssemblies_.erase(recordId);
    Refresh();
  }

  void ToggleExpanded() {
    const LineRow* r = SelectedLine();
    if (!r || r->type != 1) return;
    if (request() == ui::request::kView || RefuseReadOnly()) return;
    bool expanded = false;
    for (const domain::AssemblyHeader& a : assemblies_) {
      if (a.RecordID == r->assemblyId) expanded = a.Expanded != 0;
    }
    ShowOutcome(domain::SetAssemblyExpanded(files_, r->assemblyId, !expanded));
    Refresh();
  }

  void GeneratePurchaseOrders() {
    if (RefuseReadOnly()) return;
    window().UpdateAll();
    domain::OrderPlan plan = domain::PlanPurchaseOrders(files_, header_.TicketID);
    if (!plan.skipped.empty()) {
      std::string names;
      for (const std::string& s : plan.skipped) names += (names.empty() ? "" : ", ") + s;
      ui::Message(
          "These items have no usable conversion factor for their vendor's purchase unit and are not "
          "ordered: " +
              names + ".",
          "Items Not Ordered", ui::MessageIcon::kExclamation);
    }
    if (plan.needs.empty()) {
      ui::Message("No purchase orders can be created.", "Process Complete", ui::MessageIcon::kInformation);
      return;
    }
    const int n = plan.VendorCount();
    const bool one = n == 1;
    const std::string ask =
        one ? std::string(
                  "The system has determined a Purchase Order|can be created for 1 Vendor. Would you like|"
                  "to create the purchase order at this time?")
            : "The system has determined that Purchase Orders|can be created for " + std::to_string(n) +
                  " Vendors. Would you like|" + "to create those purchase orders at this time?";
    if (ui::Message(ask, one ? "Create Purchase Order?" : "Create Purchase Orders?",
                    ui::MessageIcon::kQuestion, "&Yes|&No") != 1) {
      return;
    }
    domain::OrdersOutcome made = domain::CreatePurchaseOrders(plan);
    if (!ShowOutcome(made.outcome)) return;
    ui::Message(
        made.orderIds.size() > 1
            ? "The purchase orders have been created and can be viewed |and edited using the Purchase "
              "Orders menu option."
            : "A purchase order has been created and can be viewed |and edited using the Purchase Orders "
              "menu option.",
        "Process Complete", ui::MessageIcon::kInformation);
  }

  // Print: a ticket being entered is saved first, completely (checks, number, transaction), and
  // the form goes on as the change of the stored ticket; a read-only user or view mode prints the
  // ticket as stored.
  void Print() {
    window().UpdateAll();
    if (request() != ui::request::kView && pd::INREADONLY == 0) {
      if (!Save()) return;
      if (request() == ui::request::kInsert) {
        SetRequest(ui::request::kChange);
        proposed_.reset();
        window().Disable(Id("?INT:Type"));
      }
    }
    pd::DECIMALVARIABLE = static_cast<long long>(header_.TicketID);
    CallWithRequest(ui::request::kNone, [this] { CallProcedure(set_.printProcedure); });
    Refresh();
  }

  // The right-click menu of Print: preview as the button does, or print straight to the default printer.
  void PrintPopup() {
    RunPrintMenu([this](bool) { Print(); });
  }

  void Ok() override {
    window().UpdateAll();
    if (!Save()) return;
    SetResponse(ui::response::kCompleted);
    SaveHistory();
    // A new ticket printed before OK was stored then and is changed since; it is still the batch's
    // new ticket, followed by the next one.
    if (enteringNew_ && pd::INB.ReInsert == 1) {
      StartNextTicket();
      return;
    }
    PostClose();
  }

  // A new ticket of the batch: its record reserved, dated today, the next number offered.
  bool PrimeNewTicket() {
    if (!PrimeNew(files_.Headers())) return false;
    header_ = {};
    header_.TicketID = files_.header().TicketID;
    header_.Date = core::Today();
    header_.Type = "T";
    header_.BatchID = pd::INB.BatchID;
    proposed_ = domain::ProposedTicketNumber();
    if (proposed_ && *proposed_ != 0) header_.TicketNumber = std::to_string(*proposed_);
    SetTicketProposal(set_, proposed_);
    return true;
  }

  // Repetitive insert (the batch's choice): a completed new ticket is followed by the next new
  // ticket of the batch, primed as the first was; Cancel then removes only the ticket in entry.
  void StartNextTicket() {
    if (!PrimeNewTicket()) {
      PostClose();
      return;
    }
    SetRequest(ui::request::kInsert);
    asRead_.reset();
    opening_ = header_;
    stored_ = false;
    taggedLines_.clear();
    taggedAssemblies_.clear();
    // The destination shown follows the new ticket's blank type, as for the first new ticket.
    ShowDefaultField();
    Refresh();
    window().Select(Id("?INT:TicketNumber"));
    window().Display();
  }

  // Every check, then the service's one transaction; true when stored.
  bool Save() {
    if (RefuseReadOnly()) return false;
    if (!DefaultsOnFile()) return false;
    const bool kindA = header_.Type == "A";
    if ((kindA && files_.AssembliesOf(header_.TicketID).empty()) ||
        (!kindA && files_.LinesOfTicket(header_.TicketID).empty())) {
      ui::Message("This ticket cannot be saved with no line items attached.", "Please Enter Line Items",
                  ui::MessageIcon::kExclamation);
      return false;
    }
    domain::TicketSave save;
    save.header = header_;
    save.isNew = request() == ui::request::kInsert;
    save.proposedNumber = proposed_;
    save.filledLines.assign(taggedLines_.begin(), taggedLines_.end());
    save.filledAssemblies.assign(taggedAssemblies_.begin(), taggedAssemblies_.end());
    save.asRead = asRead_;
    domain::TicketSaved saved = domain::SaveTicket(files_, save);
    if (!ShowOutcome(saved.outcome)) {
      // Posted or changed by another user since the form read it: the form closes, leaving the
      // ticket as stored.
      if (saved.outcome.kind == domain::TicketOutcome::kStale) {
        stale_ = true;
        SetResponse(ui::response::kCancelled);
        PostClose();
      }
      return false;
    }
    if (saved.numberChangedFrom) {
      ui::Message(domain::TicketNumberChangeText(*saved.numberChangedFrom, saved.number),
                  "Ticket Number Change", ui::MessageIcon::kInformation);
    }
    header_.TicketNumber = saved.number;
    if (files_.FetchHeader(header_.TicketID) == data::Status::kOk) header_ = files_.header();
    asRead_ = header_;
    proposed_.reset();
    SetTicketProposal(set_, std::nullopt);
    if (save.isNew) {
      stored_ = true;
      LogUserActivity(set_.activityText, "Added pick ticket " + saved.number);
    } else if (!(header_.Description == opening_.Description && header_.Date == opening_.Date &&
                 header_.TicketNumber == opening_.TicketNumber && header_.Type == opening_.Type &&
                 header_.DefaultLocFrom == opening_.DefaultLocFrom &&
                 header_.DefaultType == opening_.DefaultType &&
                 header_.DefaultLocTo == opening_.DefaultLocTo &&
                 header_.DefaultJobID == opening_.DefaultJobID &&
                 header_.DefaultEquipmentID == opening_.DefaultEquipmentID &&
                 header_.DefaultAccount == opening_.DefaultAccount && header_.Status == opening_.Status)) {
      LogUserActivity(set_.activityText, "Changed pick ticket " + saved.number);
    }
    HeaderBuffer(set_) = header_;
    opening_ = header_;
    return true;
  }

  domain::TicketHeader header_;
  domain::TicketHeader opening_;
  std::optional<domain::TicketHeader> asRead_;  // the stored header as read (none while not stored)
  std::optional<std::uint32_t> proposed_;
  bool stored_ = false;       // a new ticket was stored (by Print): Cancel keeps it
  bool enteringNew_ = false;  // the form enters new tickets (an insert, printed or not)
  bool stale_ = false;        // posted or changed by another user meanwhile: Cancel leaves it as stored
  // Working lists of this window.
  std::set<std::uint32_t> taggedLines_;
  std::set<std::pair<int, std::uint32_t>> taggedTreeRows_;  // bundle headers and component rows tagged
  std::set<std::uint32_t> taggedAssemblies_;
  std::vector<LineRow> lines_;
  std::vector<TicketLine> plainLines_;
  std::vector<domain::AssemblyHeader> assemblies_;
  std::vector<domain::AssemblyHeader> shownAssemblies_;  // the assemblies tab's rows, as filtered
  TagFilter tagFilter_ = kShowAll;
  std::vector<std::uint32_t> noteIds_;  // the notes tab's rows
  Rows lineRows_, assemblyRows_, noteRows_;
  TextCaseMenu textCase_{*this};
  FormKeys keys_{*this};
  QueueSortHeader assemblySort_{*this, 0, [this] { Refresh(); }};
  ListColumnAutoSizer sizer_{*this};
  // The assemblies list's step locator: on the ticket (its key) until a column order is chosen.
  RowLocator assemblyLocator_{
      *this, RowLocator::Kind::kStep, "INAH:TICKETID", [this](std::size_t row, std::string_view field) {
        return row < shownAssemblies_.size() ? AssemblyValue(shownAssemblies_[row], field) : core::Value();
      }};
  std::string lineCount_, assemblyCount_;
  int lineList_ = 0, assemblyList_ = 0, noteList_ = 0;
};

}  // namespace

void RunTicketForm(const domain::TicketFileSet& set) {
  tickets::RunForm<TicketForm>(set);
}

void UpdateINTicket() {
  RunTicketForm(domain::FirstTicketSet());
}
void UpdateINTickB() {
  RunTicketForm(domain::SecondTicketSet());
}

PLRIN_PROCEDURE(UpdateINTicket);
PLRIN_PROCEDURE(UpdateINTickB);

}  // namespace plr::in
