// UpdateINAsHd / UpdateINAsHdB: the form of one assembly to be built on a ticket, with its component
// lines. Entering the item of a new assembly writes its component lines from the parts list (with
// their commitments); a quantity change is shown at once and written at OK with the components'
// new extended quantities, so Cancel leaves them as stored. Cancel of a new assembly removes the
// component lines it wrote. View mode writes nothing.
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/prompter.h"
#include "platform/ui/window_manager.h"
#include "plrin/domain/stock/stock_service.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/form_keys.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/list_rows.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/queue_sort_header.h"
#include "plrin/frame/record_binding.h"
#include "plrin/frame/row_locator.h"
#include "plrin/ticket_frame/line_entry.h"
#include "plrin/ticket_frame/set_form.h"
#include "plrin/ticket_frame/ticket_common.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in {

namespace {

namespace pd = plr::plrdata;
using namespace plr::in::tickets;
using domain::TicketLine;
using ui::Level;

using Rows = ui::RowList;

class AssemblyForm : public SetForm {
 public:
  explicit AssemblyForm(const domain::TicketFileSet& set)
      : SetForm(std::string(set.assemblyProcedure), set) {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    if (request() == ui::request::kDelete) {
      DeleteAssemblyInBuffer();
      return Level::kFatal;
    }
    if (request() == ui::request::kInsert) {
      if (!PrimeNew(files_.Assemblies())) return Level::kFatal;
      header_ = {};
      header_.RecordID = files_.assembly().RecordID;
      header_.TicketID = HeaderBuffer(set_).TicketID;
      header_.Quantity = 1;
    } else {
      header_ = AssemblyBuffer(set_);
      asRead_ = header_;
    }
    if (OpenWindow("UpdateINAsHd") != Level::kBenign) return Level::kFatal;
    ui::Window& w = window();
    SetHelpTopic(WindowHelpTopic("Pick_Tickets", "in_ipt_insert_or_change_a_pull_ticket_detail_line_item"));
    w.title = RequestTitle("Adding an Assembly Ticket", "Changing an Assembly Ticket") + InBatchText();
    // The second set's form asks before leaving an insert or change when the user wants to be asked.
    AskBeforeCancel(set_.confirmCancel);
    PairLookups({{"?INAH:ItemID", "?LookupItem"},
                 {"?INAH:Location", "?LookupLocation"},
                 {"?INAH:Bin", "?LookupBin"}});
    list_ = Id("?ComponentList");
    w.Ctl(list_).list = &rows_;
    SetUpFormKeys();
    item_ = ReadItem(header_.ItemID.str());
    itemDesc_ = item_.description;
    unitName_ = item_.unit;
    if (header_.SerialID != 0 || item_.serialized) {
      w.Unhide(Id("?SerialPrompt"));
      w.Unhide(Id("?LOC:SerialNumber"));
      serialNumber_ = SerialText(header_.SerialID);
    }
    ShowPlace();
    Refresh();
    return Level::kBenign;
  }

  Level Kill() override {
    if (HasWindow()) window().Ctl(list_).list = nullptr;
    // A new assembly that was not saved takes its generated and added component lines with it (not
    // one whose ticket another user posted meanwhile).
    if (InsertAbandoned() && !stale_ && header_.RecordID != 0) {
      DiscardNew(domain::DeleteAssembly(files_, header_.RecordID), files_.Assemblies());
    }
    return WindowManager::Kill();
  }

  void BindControls() override {
    ui::Window& w = window();
    BindRecordFields(w, pd::INASHDSchema(), &header_);
    w.Bind("LOC:ItemDesc", ui::BindVar(itemDesc_));
    w.Bind("LOC:UnitName", ui::BindVar(unitName_));
    w.Bind("LOC:ToDesc1", ui::BindVar(toDesc1_));
    w.Bind("LOC:ToDesc2", ui::BindVar(toDesc2_));
    w.Bind("LOC:SerialNumber", ui::BindVar(serialNumber_));
  }

  Level Accepted(int c) override {
    ui::Window& w = window();
    const bool view = request() == ui::request::kView;
    // A typed id is tried directly and opens its lookup when it is not on file (not in OK's pass).
    const bool entering = !view && !w.acceptAll;
    if (c == Id("?INAH:ItemID") && !view) {
      TakeItemIdAsFiled(header_.ItemID);
      if (entering && !KeepOrLookUp(w, c, header_.ItemID.IsBlank() || ReadItem(header_.ItemID.str()).found,
                                    [this] { return LookUpItem(header_.ItemID); })) {
        return Level::kBenign;
      }
      ItemEntered();
    } else if (c == Id("?LookupItem") && !view) {
      if (LookUpItem(header_.ItemID)) ItemEntered();
    } else if (c == Id("?INAH:Quantity")) {
      Refresh();
    } else if (c == Id("?INAH:Location") || c == Id("?INAH:Bin")) {
      if (entering && !PlaceOnFile(c)) return Level::kBenign;
      ShowPlace();
    } else if (c == Id("?LookupLocation") && !view) {
      LookUpLocation(header_.Location);
      ShowPlace();
    } else if (c == Id("?LookupBin") && !view) {
      LookUpArea(header_.Location, header_.Bin);
      ShowPlace();
    } else if (c == Id("?InsertComponent") && !view) {
      if (!RefuseReadOnly()) RunComponent(ui::request::kInsert, 0);
    } else if (c == Id("?ChangeComponent") && !view) {
      RunComponent(ui::request::kChange, SelectedDetail());
    } else if (c == Id("?DeleteComponent") && !view) {
      DeleteComponent();
    }
    w.Display();
    return WindowManager::TakeAccepted();
  }

  Level TakeEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey && e.control == list_ && e.key == ui::key::kMouseLeft2 &&
        request() != ui::request::kView) {
      RunComponent(ui::request::kChange, SelectedDetail());
      return Level::kBenign;
    }
    return WindowManager::TakeEvent();
  }

 private:
  // A delete request deletes the assembly in the assembly buffer with its component lines (their
  // commitments and reservations given back), as the ticket form's Delete does, without showing
  // the form: the caller has asked. The response is 1 when the assembly was deleted.
  void DeleteAssemblyInBuffer() {
    const std::uint32_t id = AssemblyBuffer(set_).RecordID;
    if (id == 0 || files_.FetchAssembly(id) != data::Status::kOk) return;
    if (ShowOutcome(domain::DeleteAssembly(files_, id))) SetResponse(ui::response::kCompleted);
  }

  // A location or area entered: on file (or blank), or the lookup's choice; false when the lookup
  // was cancelled (the focus is back on the field).
  bool PlaceOnFile(int c) {
    ui::Window& w = window();
    if (c == Id("?INAH:Location")) {
      return KeepOrLookUp(w, c, header_.Location.IsBlank() || LocationExists(header_.Location.str()),
                          [this] { return LookUpLocation(header_.Location); });
    }
    return KeepOrLookUp(w, c, header_.Bin.IsBlank() || AreaExists(header_.Bin.str()),
                        [this] { return LookUpArea(header_.Location, header_.Bin); });
  }

  void ShowPlace() {
    toDesc1_ = LocationDescription(header_.Location.str());
    toDesc2_ = AreaDescription(header_.Location.str(), header_.Bin.str());
  }

  void ItemEntered() {
    ui::Window& w = window();
    item_ = ReadItem(header_.ItemID.str());
    itemDesc_ = item_.description;
    unitName_ = item_.unit;
    if (!item_.location.empty()) {
      header_.Location = item_.location;
      if (!item_.bin.empty()) {
        header_.Bin = item_.bin;
        if (request() != ui::request::kView) PlaceOnFile(Id("?INAH:Bin"));
      }
    }
    ShowPlace();
    if (item_.serialized) {
      w.Unhide(Id("?SerialPrompt"));
      w.Unhide(Id("?LOC:SerialNumber"));
    } else {
      w.Hide(Id("?SerialPrompt"));
      w.Hide(Id("?LOC:SerialNumber"));
    }
    if (!item_.found || !files_.LinesOfAssembly(header_.RecordID).empty()) return;
    if (RefuseReadOnly()) return;
    const domain::TicketInEntry ticket = TicketInEntry(set_);
    domain::AssemblyHeader forLines = header_;
    forLines.Quantity = LinesCount();
    ShowOutcome(domain::GenerateComponents(files_, forLines, &ticket));
    TakeStoredHeader();
    Refresh();
  }

  // The component lines as stored, extended for the quantity on the form.
  void Refresh() {
    rows_.rows.clear();
    lines_ = files_.LinesOfAssembly(header_.RecordID);
    sort_.SortRows(lines_,
                   [this](const TicketLine& l, std::string_view field) { return LineValue(l, field); });
    locator_.Aim(sort_.order());
    for (const TicketLine& l : lines_) {
      ui::ListRow r;
      r.cells.resize(4);
      r.cells[0].text = ui::FormatValue(core::Value(l.ItemID.str()), "@s25");
      r.cells[1].text = ui::FormatValue(core::Value(ReadItem(l.ItemID.str()).description), "@s40");
      r.cells[2].text =
          ui::FormatValue(core::Value(static_cast<const core::Decimal&>(l.Quantity)), "@n-11.2");
      r.cells[3].text = ui::FormatValue(core::Value(ExtendedOnSave(l)), "@n-11.2");
      rows_.rows.push_back(std::move(r));
    }
    BandRows(rows_.rows, env().Options().listGreenBar);
    ui::Control& list = window().Ctl(list_);
    if (list.selected > static_cast<int>(rows_.rows.size()))
      list.selected = static_cast<int>(rows_.rows.size());
    if (list.selected == 0 && !rows_.rows.empty()) list.selected = 1;
    window().Touch();
  }

  // The history key on the header fields, the component list's sort header (without sort colours)
  // and its column fitting.
  void SetUpFormKeys() {
    for (const char* c :
         {"?INAH:ItemID", "?INAH:Quantity", "?INAH:DetailType", "?INAH:Location", "?INAH:Bin"}) {
      AddHistoryField(Id(c));
    }
    sort_.LISTCONTROL = list_;
    sort_.Init({"INTD:ItemID", "INTD:Description", "INTD:Quantity", "INTD:ExtQuantity"}, nullptr);
    sort_.USESORTCOLORS = 0;
    sizer_.Init();
    sizer_.AddListBox(list_);
    keys_.Arm(Id("?OK"));
    locator_.Arm(list_);
  }

  core::Value LineValue(const TicketLine& l, std::string_view field) const {
    if (field == "INTD:ASSEMBLYID") return core::Value(std::int64_t{l.AssemblyID});
    if (field == "INTD:ITEMID") return core::Value(l.ItemID.str());
    if (field == "INTD:DESCRIPTION") return core::Value(ReadItem(l.ItemID.str()).description);
    if (field == "INTD:QUANTITY") return core::Value(static_cast<const core::Decimal&>(l.Quantity));
    return core::Value(ExtendedOnSave(l));
  }

  // The assembly count the stored component lines are extended by: the stored assembly's (a count
  // typed on the form is given to them at OK), or the form's while the assembly is not stored yet.
  // Every line written from the form, generated or added, is extended by it, so that each line as
  // stored belongs to the stored count.
  core::Decimal LinesCount() const {
    return static_cast<const core::Decimal&>(asRead_ ? asRead_->Quantity : header_.Quantity);
  }

  // The extended quantity a component line has once the form is saved: as stored while the count
  // on the form is the stored one (the one-unit lines written for a serialized component keep their
  // unit), else its quantity times the count on the form, as the service then extends it.
  core::Decimal ExtendedOnSave(const TicketLine& l) const {
    if (asRead_ && static_cast<const core::Decimal&>(asRead_->Quantity) ==
                       static_cast<const core::Decimal&>(header_.Quantity)) {
      return l.ExtQuantity;
    }
    return domain::ComponentExtQuantity(l, header_.Quantity);
  }

  std::uint32_t SelectedDetail() {
    const TicketLine* line = SelectedEntry(window(), list_, lines_);
    return line != nullptr ? line->DetailID : 0;
  }

  void RunComponent(int request, std::uint32_t detailId) {
    if (!LoadLine(request, detailId)) return;
    // The component form extends by the count the stored lines belong to.
    domain::AssemblyHeader& buffer = AssemblyBuffer(set_);
    buffer = header_;
    buffer.Quantity = LinesCount();
    CallWithRequest(request, [this] { RunLineForm(set_, true); });
    TakeStoredHeader();
    Refresh();
  }

  // A new assembly is stored with its first component lines: from then on the form saves over the
  // stored header as read then.
  void TakeStoredHeader() {
    if (asRead_ || files_.FetchAssembly(header_.RecordID) != data::Status::kOk) return;
    asRead_ = files_.assembly();
  }

  void DeleteComponent() {
    if (RefuseReadOnly()) return;
    const std::uint32_t id = SelectedDetail();
    if (id == 0) return;
    if (ui::Message("Are you sure you want to delete the highlighted record?", "Confirm Delete",
                    ui::MessageIcon::kQuestion, "&Yes|&No", 2) != 1) {
      return;
    }
    ShowOutcome(domain::DeleteLine(files_, id));
    Refresh();
  }

  void Ok() override {
    ui::Window& w = window();
    w.UpdateAll();
    if (RefuseReadOnly()) return;
    if (header_.Quantity == core::Decimal(0)) {
      w.Select(Id("?INAH:Quantity"));
      return;
    }
    if (header_.Location.IsBlank() || header_.Bin.IsBlank()) {
      w.Select(Id("?INAH:Location"));
      return;
    }
    // The field lookups do not run in OK's pass: what is built, and where, must be on file.
    if (header_.ItemID.IsBlank()) {
      w.Select(Id("?INAH:ItemID"));
      return;
    }
    if (!AllOnFile(w,
                   {{Id("?INAH:ItemID"), "Item", header_.ItemID.str(), ReadItem(header_.ItemID.str()).found},
                    {Id("?INAH:Location"), "Location", header_.Location.str(),
                     LocationExists(header_.Location.str())},
                    {Id("?INAH:Bin"), "Area", header_.Bin.str(), AreaExists(header_.Bin.str())}})) {
      return;
    }
    lines_ = files_.LinesOfAssembly(header_.RecordID);
    if (lines_.empty()) {
      ui::Message("This assembly cannot be saved without any component items in the list box.", "Cannot Save",
                  ui::MessageIcon::kExclamation);
      return;
    }
    item_ = ReadItem(header_.ItemID.str());
    if (item_.serialized && header_.Quantity > core::Decimal(1)) {
      ui::Message("Only one serialized assembly can be created |at a time, please reduce the quantity to 1.",
                  "Quantity Too Large for Serialized Inventory", ui::MessageIcon::kExclamation);
      w.Select(Id("?INAH:Quantity"));
      return;
    }
    if (item_.serialized && core::Clip(serialNumber_).empty()) {
      ui::Message("Please supply a serial number for the newly assembled item.", "Missing Serial Number",
                  ui::MessageIcon::kExclamation);
      w.Select(Id("?LOC:SerialNumber"));
      return;
    }
    bool missingSerial = false;
    bool overQuantity = false;
    for (const TicketLine& l : lines_) {
      ItemFacts part = ReadItem(l.ItemID.str());
      const core::Decimal ext = ExtendedOnSave(l);
      if (part.serialized && l.SerialID == 0) missingSerial = true;
      if (part.serialized && ext > core::Decimal(1)) overQuantity = true;
      domain::StockLevel level = domain::ReadStock({l.ItemID.str(), l.LocationFrom.str(), l.BinFrom.str()});
      if (!level.exists || level.onHand < ext) {
        const std::string text =
            "This assembly requires item " + core::Clip(l.ItemID.str()) + " in a quantity of " +
            ext.ToText() + " from area " + core::Clip(l.BinFrom.str()) + " in location " +
            core::Clip(l.LocationFrom.str()) +
            ".  However, this area and location shows an available quantity of " + level.onHand.ToText() +
            ".  Picking from this area will result in a NEGATIVE QUANTITY at this area!||Are you CERTAIN you "
            "wish to pick from this location and area?";
        if (ui::Message(text, "Confirm Selection", ui::MessageIcon::kQuestion, "&Yes|&No", 2,
                        pd::GLO.AUDIBLEBEEPS != 0) != 1) {
          return;
        }
      }
    }
    if (missingSerial) {
      ui::Message(
          "One or more of the component items require serial numbers.  This record cannot be saved until "
          "serial numbers are selected.  Please select serial number before attempting to proceed.",
          "Serial Number Warning", ui::MessageIcon::kExclamation);
      return;
    }
    if (overQuantity) {
      ui::Message(
          "One or more of the component line items require serial numbers.  These serialized items cannot be "
          "saved with a quantity of more than 1.  Please reduce the quantity of any serialized component "
          "items to 1.  You may find it necessary to insert the same component item multiple times.",
          "Serial Quantity Warning", ui::MessageIcon::kExclamation);
      return;
    }
    domain::AssemblyHeader saved = header_;
    const domain::TicketInEntry ticket = TicketInEntry(set_);
    const domain::TicketOutcome o =
        domain::SaveAssembly(files_, saved, core::Clip(serialNumber_), asRead_, &ticket);
    if (!ShowOutcome(o)) {
      // Posted or changed by another user since the form read it: nothing can be saved from it.
      if (o.kind == domain::TicketOutcome::kStale) {
        stale_ = true;
        SetResponse(ui::response::kCancelled);
        PostClose();
      }
      return;
    }
    header_ = saved;
    AssemblyBuffer(set_) = header_;
    SetResponse(ui::response::kCompleted);
    SaveHistory();
    PostClose();
  }

  domain::AssemblyHeader header_;
  std::optional<domain::AssemblyHeader> asRead_;  // the stored header as read (none while not stored)
  bool stale_ = false;
  ItemFacts item_;
  std::string itemDesc_, unitName_, toDesc1_, toDesc2_, serialNumber_;
  Rows rows_;
  std::vector<TicketLine> lines_;
  int list_ = 0;
  QueueSortHeader sort_{*this, 0, [this] { Refresh(); }};
  ListColumnAutoSizer sizer_{*this};
  // The component list's locator: on the assembly (its key) until a column order is chosen.
  RowLocator locator_{*this, RowLocator::Kind::kStep, "INTD:ASSEMBLYID",
                      [this](std::size_t row, std::string_view field) {
                        return row < lines_.size() ? LineValue(lines_[row], field) : core::Value();
                      }};
  FormKeys keys_{*this};
};

}  // namespace

void RunAssemblyForm(const domain::TicketFileSet& set) {
  tickets::RunForm<AssemblyForm>(set);
}

void UpdateINAsHd() {
  RunAssemblyForm(domain::FirstTicketSet());
}
void UpdateINAsHdB() {
  RunAssemblyForm(domain::SecondTicketSet());
}

PLRIN_PROCEDURE(UpdateINAsHd);
PLRIN_PROCEDURE(UpdateINAsHdB);

}  // namespace plr::in
