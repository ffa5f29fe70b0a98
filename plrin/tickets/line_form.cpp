// UpdateINTkDet / UpdateINTkDetB (ticket line form) and UpdateINTkDetA / UpdateINTkDetBA (assembly
// component line form): one form over a ticket file set. The form binds the line's fields, shows
// descriptions and the serial choices, checks what OK needs, and hands the line to the ticket
// service, which stores it with its commitment and serial reservation in one transaction. Cancel
// writes nothing.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_manager.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/items/jobs.h"
#include "plrin/domain/stock/stock_service.h"
#include "plrin/domain/tickets/bundle_lines.h"
#include "plrin/frame/form_keys.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/record_binding.h"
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

// The cost type a cost code typed as its number alone takes on a ticket line.
constexpr char kFullCostType = 'M';

constexpr const char* kDestinationGroups[] = {"?LocationGroup", "?JobGroup", "?EquipmentGroup",
                                              "?AccountGroup"};
// Shown with a job destination when the company uses change orders.
constexpr const char* kChangeOrderControls[] = {"?ChangeOrderPrompt", "?INTD:ChangeOrder",
                                                "?LookupChangeOrder", "?LOC:ChangeOrderDescription"};

class LineForm : public SetForm {
 public:
  LineForm(const domain::TicketFileSet& set, bool component)
      : SetForm(std::string(component ? set.componentProcedure : set.lineProcedure), set),
        component_(component) {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    if (request() == ui::request::kDelete) {
      DeleteLineInBuffer();
      return Level::kFatal;
    }
    const domain::TicketHeader& header = HeaderBuffer(set_);
    if (request() == ui::request::kInsert) {
      Prime(header);
    } else {
      line_ = LineBuffer(set_);
      asRead_ = line_;
    }
    ReadSystem();
    SetHelpTopic(component_ ? std::string("UpdateINAsDet")
                            : WindowHelpTopic("Pick_Tickets",
                                              "in_ipt_insert_or_change_a_pull_ticket_detail_line_item"));
    // A component line has a window of its own: item, quantity, source and serial, no destination.
    if (OpenWindow(component_ ? "UpdateINTkDetA" : "UpdateINTkDet") != Level::kBenign) return Level::kFatal;
    ui::Window& w = window();
    w.title = component_ ? RequestTitle("Adding a Component", "Changing a Component")
                         : RequestTitle("Adding Pick Ticket Detail", "Changing Pick Ticket Detail");
    AskBeforeCancel(true);
    AddHistoryFields();
    keys_.Arm(Id("?OK"));
    PairLookups({{"?INTD:ItemID", "?LookupItem"},
                 {"?INTD:LocationFrom", "?LookupLocationFrom"},
                 {"?INTD:BinFrom", "?LookupBinFrom"},
                 {"?INTD:LocationTo", "?LookupLocationTo"},
                 {"?INTD:BinTo", "?LookupBinTo"},
                 {"?INTD:JobID", "?LookupJob"},
                 {"?INTD:CostCode", "?LookupCostCode"},
                 {"?INTD:ChangeOrder", "?LookupChangeOrder"},
                 {"?INTD:EquipmentID", "?LookupEquipment"},
                 {"?INTD:CostCategory", "?LookupCategory"},
                 {"?INTD:Account", "?LookupAccount"}});
    ArmDestinationKeys("?INTD:Type");
    if (manualCogs_) {
      w.Unhide(Id("?LOC:ManualCOGS"));
      w.Unhide(Id("?INTD:CostOfGoodsSold"));
      manualCogsBox_ = line_.CostOfGoodsSold != core::Decimal(0) ? 1 : 0;
      if (manualCogsBox_ == 0) w.Disable(Id("?INTD:CostOfGoodsSold"));
    }
    // A stored line keeps its stored source: the item's defaults apply only when the user enters
    // or changes the item.
    ShowItem(false);
    openingItem_ = line_.ItemID.str();
    if (item_.serialized) {
      serialNumber_ = SerialText(line_.SerialID);
      FillSerials();
    }
    ShowSource();
    ShowDestination(false);
    if (request() == ui::request::kInsert) ApplyItemDefaultCostCode();
    w.Display();
    return Level::kBenign;
  }

  void BindControls() override {
    ui::Window& w = window();
    BindRecordFields(w, pd::INTKDETSchema(), &line_);
    w.Bind("LOC:ItemDesc", ui::BindVar(itemDesc_));
    w.Bind("LOC:LocationFromDesc", ui::BindVar(locationFromDesc_));
    w.Bind("LOC:BinFromDesc", ui::BindVar(binFromDesc_));
    w.Bind("LOC:ToDesc1", ui::BindVar(toDesc1_));
    w.Bind("LOC:ToDesc2", ui::BindVar(toDesc2_));
    w.Bind("LOC:SerialNumber", ui::BindVar(serialNumber_));
    w.Bind("LOC:ManualCOGS", ui::BindVar(manualCogsBox_));
    w.Bind("LOC:ChangeOrderDescription", ui::BindVar(changeOrderDesc_));
    // A component line shows its item's unit without storing it.
    if (component_) w.Bind("LOC:UnitName", ui::BindVar(unitName_));
  }

  Level Accepted(int c) override {
    ui::Window& w = window();
    // Lookups of values not on file run only while the user enters fields, not in OK's final pass.
    const bool entering = !w.acceptAll && request() != ui::request::kView;
    if (Is(c, "?INTD:ItemID")) {
      // An id typed in another case names its item as the item file holds it.
      if (request() != ui::request::kView) TakeItemIdAsFiled(line_.ItemID);
      if (entering && !Validate(c, line_.ItemID, ReadItem(line_.ItemID.str()).found,
                                [this] { return LookUpItem(line_.ItemID); })) {
        return Level::kBenign;
      }
      ShowItem(true);
      if (entering) ApplyItemDefaultCostCode();
    } else if (Is(c, "?LookupItem")) {
      if (request() != ui::request::kView && LookUpItem(line_.ItemID)) {
        ShowItem(true);
        ApplyItemDefaultCostCode();
      }
    } else if (Is(c, "?INTD:LocationFrom")) {
      if (entering && !ValidateLocation(c, line_.LocationFrom)) return Level::kBenign;
      ShowSource();
      FillSerials();
    } else if (Is(c, "?LookupLocationFrom") && request() != ui::request::kView) {
      LookUpLocation(line_.LocationFrom);
      ShowSource();
      FillSerials();
    } else if (Is(c, "?LookupBinFrom") && request() != ui::request::kView) {
      if (SourceAreaLookup()) {
        ShowSource();
        FillSerials();
      }
    } else if (Is(c, "?INTD:BinFrom")) {
      if (entering && !Validate(c, line_.BinFrom, AreaExists(line_.BinFrom.str()),
                                [this] { return SourceAreaLookup(); })) {
        return Level::kBenign;
      }
      ShowSource();
      if (entering) WarnShortStock(Id("?INTD:BinFrom"));
      FillSerials();
    } else if (Is(c, "?INTD:Quantity")) {
      if (entering) WarnShortStock(Id("?INTD:Quantity"));
    } else if (Is(c, "?INTD:Type")) {
      ShowDestination(true);
    } else if (Is(c, "?LOC:SerialNumber")) {
      line_.SerialID = 0;
      for (const domain::SerialChoice& s : choices_) {
        if (s.serialNo == serialNumber_) line_.SerialID = s.serialId;
      }
    } else if (Is(c, "?LOC:ManualCOGS")) {
      if (manualCogsBox_ != 0) {
        w.Enable(Id("?INTD:CostOfGoodsSold"));
      } else {
        line_.CostOfGoodsSold = 0;
        w.Disable(Id("?INTD:CostOfGoodsSold"));
      }
    } else if (Is(c, "?INTD:ChangeOrder")) {
      if (entering && TakeTypedChangeOrder(line_, changeOrderDesc_) == ChangeOrderTyped::kLookup)
        ChangeOrderLookup();
    } else if (Is(c, "?LookupChangeOrder")) {
      if (request() != ui::request::kView) ChangeOrderLookup();
    } else if (Is(c, "?INTD:CostCode")) {
      line_.CostCode = domain::CompleteCostCode(line_.CostCode.str(), pd::COSTCODELEN, kFullCostType);
      const bool kept = !entering || TakeCostCode(w, c, line_, kFullCostType, changeOrderDesc_);
      ShowDestination(false);
      if (!kept) {
        w.Display();
        return Level::kBenign;
      }
    } else if (Is(c, "?INTD:LocationTo") || Is(c, "?INTD:BinTo") || Is(c, "?INTD:JobID") ||
               Is(c, "?INTD:EquipmentID") || Is(c, "?INTD:CostCategory") || Is(c, "?INTD:Account")) {
      if (entering && !ValidateDestination(c)) return Level::kBenign;
      ShowDestination(false);
      if (entering && Is(c, "?INTD:JobID")) ApplyItemDefaultCostCode();
    } else if (request() != ui::request::kView && DestinationLookup(c)) {
      ShowDestination(false);
    }
    w.Display();
    return WindowManager::TakeAccepted();
  }

 private:
  // A delete request deletes the line in the line buffer (its serial reservation and commitment
  // given back first), as the lists' Delete does, without showing the form: the caller has asked.
  // The response is 1 when a line was deleted.
  void DeleteLineInBuffer() {
    const std::uint32_t id = LineBuffer(set_).DetailID;
    if (id == 0 || !files_.FetchLine(id)) return;
    if (ShowOutcome(domain::DeleteLine(files_, id))) SetResponse(ui::response::kCompleted);
  }

  // Whether `c` is the control `equate` (false when this form's window has no such control: the
  // component line's window has neither destination nor cost of goods sold).
  bool Is(int c, std::string_view equate) { return c == window().Find(equate); }

  // Whether the user is entering fields (not OK's final pass, not view mode).
  bool Entering() { return HasWindow() && !window().acceptAll && request() != ui::request::kView; }

  void Prime(const domain::TicketHeader& header) {
    line_ = {};
    if (component_) {
      line_.AssemblyID = AssemblyBuffer(set_).RecordID;
      line_.Quantity = 1;
      line_.ExtQuantity = 1;
      return;
    }
    line_.Source = "TIK";
    line_.TicketID = header.TicketID;
    if (!header.DefaultLocFrom.IsBlank()) line_.LocationFrom = header.DefaultLocFrom;
    line_.Type = header.DefaultType.IsBlank() ? std::string("Location") : header.DefaultType.str();
    if (line_.Type == "Location") line_.LocationTo = header.DefaultLocTo;
    if (line_.Type == "Job") line_.JobID = header.DefaultJobID;
    if (line_.Type == "Equipment") line_.EquipmentID = header.DefaultEquipmentID;
    if (line_.Type == "GL Account") line_.Account = header.DefaultAccount;
  }

  void ReadSystem() {
    const domain::LineSettings settings = domain::ReadLineSettings();
    manualCogs_ = settings.manualCogs && !component_;
    changeOrders_ = settings.changeOrders && !component_;
  }

  // Item facts on the form; `entered`: the user entered or changed the item, so its default source
  // applies and a serialized item takes one unit.
  void ShowItem(bool entered) {
    ui::Window& w = window();
    item_ = ReadItem(line_.ItemID.str());
    itemDesc_ = item_.description;
    if (component_) {
      unitName_ = item_.found ? item_.unit : std::string();
    } else if (item_.found) {
      line_.UnitName = item_.unit;
    }
    if (item_.serialized) {
      w.Unhide(Id("?SerialPrompt"));
      w.Unhide(Id("?LOC:SerialNumber"));
      DisableKeepingFocus(w, Id("?INTD:Quantity"));
      line_.Quantity = 1;
    } else {
      w.Hide(Id("?SerialPrompt"));
      w.Hide(Id("?LOC:SerialNumber"));
      w.Enable(Id("?INTD:Quantity"));
      line_.SerialID = 0;
      serialNumber_.clear();
    }
    // Every line has a source, a bundle's too: its components leave from that location.
    if (entered && line_.ItemID.str() != openingItem_ && !item_.location.empty()) {
      line_.LocationFrom = item_.location;
      if (!item_.bin.empty()) {
        line_.BinFrom = item_.bin;
        // A ticket line takes the default area as if the user had left the area: its check and
        // the availability question follow.
        if (!component_ && Entering()) w.Post(ui::EventKind::kAccepted, Id("?INTD:BinFrom"));
      }
    }
    if (entered) {
      openingItem_ = line_.ItemID.str();
      ShowSource();
      FillSerials();
    }
    ShowBundleNotes();
    w.Display();
  }

  void ShowSource() {
    locationFromDesc_ = LocationDescription(line_.LocationFrom.str());
    binFromDesc_ = AreaDescription(line_.LocationFrom.str(), line_.BinFrom.str());
  }

  // A bundle moves its components to the destination location; on a job, components that carry a
  // cost code of their own use theirs.
  void ShowBundleNotes() {
    if (component_) return;
    ui::Window& w = window();
    const DestinationKind kind = DestinationOf(line_.Type.str());
    const bool moveNote = item_.bundle && !component_ && kind == kToLocation;
    const bool costCodeNote = item_.bundle && !component_ && item_.distributeComponents && kind == kToJob;
    moveNote ? w.Unhide(Id("?BundleMovePrompt")) : w.Hide(Id("?BundleMovePrompt"));
    costCodeNote ? w.Unhide(Id("?BundleCostCodePrompt")) : w.Hide(Id("?BundleCostCodePrompt"));
  }

  void ShowDestination(bool chosen) {
    if (component_) return;
    ui::Window& w = window();
    const std::string type = line_.Type.str();
    ShowDestinationControl(kDestinationGroups, DestinationOf(type));
    ShowBundleNotes();
    if (chosen) {
      if (type != "Location") {
        line_.LocationTo.Clear();
        line_.BinTo.Clear();
      }
      if (type != "Job") {
        line_.JobID.Clear();
        line_.CostCode.Clear();
        line_.ChangeOrder.Clear();
        line_.ChangeOrderID = 0;
      }
      if (type != "Equipment") {
        line_.EquipmentID.Clear();
        line_.CostCategory.Clear();
      }
      if (type != "GL Account") line_.Account.Clear();
    }
    for (const char* e : kChangeOrderControls) {
      type == "Job" && changeOrders_ ? w.Unhide(Id(e)) : w.Hide(Id(e));
    }
    if (type == "Job") {
      ShowChangeOrderAgain(w, Id("?INTD:CostCode"), line_, kFullCostType, changeOrderDesc_, Entering());
      toDesc1_ = JobName(line_.JobID.str());
      toDesc2_ = CostCodeDescription(line_);
    } else if (type == "Equipment") {
      toDesc1_ = EquipmentDescription(line_.EquipmentID.str());
      toDesc2_ = CategoryDescription(line_.CostCategory.str());
    } else if (type == "GL Account") {
      toDesc1_ = AccountDescription(line_.Account.str());
      toDesc2_.clear();
    } else {
      toDesc1_ = LocationDescription(line_.LocationTo.str());
      toDesc2_ = AreaDescription(line_.LocationTo.str(), line_.BinTo.str());
    }
  }

  void FillSerials() {
    ui::Window& w = window();
    choices_.clear();
    ui::Control& combo = w.Ctl(Id("?LOC:SerialNumber"));
    combo.from.clear();
    if (!item_.serialized) return;
    choices_ = domain::SerialChoices({line_.ItemID.str(), line_.LocationFrom.str(), line_.BinFrom.str()},
                                     line_.DetailID, line_.SerialID,
                                     component_ ? domain::kComponentLineLetter : domain::kTicketLineLetter);
    for (const domain::SerialChoice& s : choices_) {
      combo.from.push_back({s.serialNo.substr(0, 20), s.serialNo});
      if (s.heldByLine) {
        serialNumber_ = s.serialNo;
        line_.SerialID = s.serialId;
      }
    }
    w.Touch();
  }

  // A blank value or one on file passes; another opens the lookup (see KeepOrLookUp).
  template <class T, class L>
  bool Validate(int control, const T& value, bool onFile, L&& lookup) {
    return KeepOrLookUp(window(), control, value.IsBlank() || onFile, std::forward<L>(lookup));
  }

  template <class T>
  bool ValidateLocation(int control, T& field) {
    return Validate(control, field, LocationExists(field.str()), [&field] { return LookUpLocation(field); });
  }

  // The areas of the source location: with the item's quantity in each on a ticket line, the plain
  // area list on a component line.
  bool SourceAreaLookup() {
    if (component_) return LookUpArea(line_.LocationFrom, line_.BinFrom);
    return LookUpAreaWithStock(line_.LocationFrom, line_.BinFrom, line_.ItemID.str());
  }

  bool ValidateDestination(int c) {
    if (c == Id("?INTD:LocationTo")) return ValidateLocation(c, line_.LocationTo);
    if (c == Id("?INTD:BinTo")) {
      return Validate(c, line_.BinTo, AreaExists(line_.BinTo.str()),
                      [this] { return LookUpArea(line_.LocationTo, line_.BinTo); });
    }
    if (c == Id("?INTD:JobID")) {
      // A text that is no job id is first searched for among the jobs' ids and names.
      if (!line_.JobID.IsBlank() && !JobExists(line_.JobID.str())) {
        if (const std::optional<std::string> chosen = SearchJobByName(line_.JobID.str(), true)) {
          line_.JobID = *chosen;
          if (line_.JobID.IsBlank()) {
            window().Select(c);
            return false;
          }
        }
      }
      return Validate(c, line_.JobID, JobExists(line_.JobID.str()),
                      [this] { return LookUpJob(line_.JobID); });
    }
    if (c == Id("?INTD:EquipmentID")) {
      return Validate(c, line_.EquipmentID, EquipmentExists(line_.EquipmentID.str()),
                      [this] { return LookUpEquipment(line_.EquipmentID); });
    }
    if (c == Id("?INTD:Account")) {
      return Validate(c, line_.Account, AccountExists(line_.Account.str()),
                      [this] { return LookUpAccount(line_.Account); });
    }
    if (c == Id("?INTD:CostCategory")) {
      return Validate(c, line_.CostCategory,
                      CategoryExists(line_.EquipmentID.str(), line_.CostCategory.str()),
                      [this] { return LookUpCostCategory(line_.EquipmentID, line_.CostCategory); });
    }
    return true;
  }

  // A job line without a cost code takes the item's default cost code when the job has a budget line
  // for it (shown beside the job); otherwise the user is told and the cost code stays blank.
  void ApplyItemDefaultCostCode() {
    if (component_ || line_.Type.str() != "Job" || line_.JobID.IsBlank() || !line_.CostCode.IsBlank()) return;
    const std::string code = core::Clip(item_.costCode);
    if (code.empty()) return;
    if (const auto budget = domain::JobBudgetLine(line_.JobID.str(), code)) {
      line_.CostCode = code;
      toDesc2_ = budget->description;
      return;
    }
    ui::Message("The default cost code for Item " + core::Clip(line_.ItemID.str()) + "|is " + code +
                    ".  This cost code has not |been budgeted on Job " + core::Clip(line_.JobID.str()) + ".",
                "Cost Code Not Found", ui::MessageIcon::kInformation);
  }

  // The lookup buttons of the destination fields; a choice is handled as the field entered. False
  // for another control.
  bool DestinationLookup(int c) {
    ui::Window& w = window();
    if (Is(c, "?LookupLocationTo")) {
      LookUpLocation(line_.LocationTo);
    } else if (Is(c, "?LookupBinTo")) {
      LookUpArea(line_.LocationTo, line_.BinTo);
    } else if (Is(c, "?LookupJob")) {
      if (LookUpJob(line_.JobID)) {
        ShowDestination(false);
        ApplyItemDefaultCostCode();
      }
    } else if (Is(c, "?LookupCostCode")) {
      if (LookUpCostCode(line_.JobID, line_.CostCode)) {
        TakeCostCode(w, Id("?INTD:CostCode"), line_, kFullCostType, changeOrderDesc_);
      }
    } else if (Is(c, "?LookupEquipment")) {
      LookUpEquipment(line_.EquipmentID);
    } else if (Is(c, "?LookupCategory")) {
      LookUpCostCategory(line_.EquipmentID, line_.CostCategory);
    } else if (Is(c, "?LookupAccount")) {
      LookUpAccount(line_.Account);
    } else {
      return false;
    }
    return true;
  }

  void ChangeOrderLookup() {
    if (!LookUpChangeOrder(line_, changeOrderDesc_)) return;
    ShowDestination(false);
    window().Display();
    window().Select(Id("?INTD:ChangeOrder"));
  }

  // The warning before picking more than the area holds; No clears what was entered. A bundle
  // never leaves its area (its components do), so its own quantity there asks nothing.
  void WarnShortStock(int control) {
    if (request() == ui::request::kView || line_.BinFrom.IsBlank() || !(line_.Quantity > core::Decimal(0)) ||
        (item_.bundle && !component_))
      return;
    domain::StockLevel level =
        domain::ReadStock({line_.ItemID.str(), line_.LocationFrom.str(), line_.BinFrom.str()});
    if (!(level.onHand < static_cast<const core::Decimal&>(line_.Quantity))) return;
    if (ConfirmShortPick(core::Decimal(line_.Quantity).ToText() + ", |", line_.BinFrom.str(),
                         line_.LocationFrom.str(), level.onHand)) {
      return;
    }
    if (control == Id("?INTD:Quantity")) {
      line_.Quantity = 0;
    } else {
      line_.BinFrom.Clear();
      ShowSource();
    }
    window().Select(control);
  }

  // The availability question, "Confirm Selection": `taking` follows "You have entered a quantity
  // of " and says what is taken; true when the user answers Yes.
  static bool ConfirmShortPick(const std::string& taking, const std::string& area,
                               const std::string& location, const core::Decimal& onHand) {
    const std::string text = "You have entered a quantity of " + taking + "but area " + area +
                             " in location " + location + "|" + "shows an available quantity of " +
                             onHand.ToText() + ".|" + "Picking from this area will result in|" +
                             "a NEGATIVE QUANTITY at this area!||" +
                             "Are you CERTAIN you wish to pick from|" + "this location and area?";
    return ui::Message(text, "Confirm Selection", ui::MessageIcon::kQuestion, "&Yes|&No", 2,
                       pd::GLO.AUDIBLEBEEPS != 0) == 1;
  }

  // A bundle line takes each component from its own place (never the bundle from the line's area):
  // the availability question is asked for each component its place holds too little of, naming
  // the component and the place. No keeps the form open on the quantity, nothing stored.
  bool ComponentsConfirmed() {
    if (component_ || !item_.bundle) return true;
    domain::BundleBreaker breaker;
    for (const domain::ShortComponent& s : domain::ShortComponents(breaker, line_)) {
      const std::string taking = core::Decimal(line_.Quantity).ToText() + " of bundle " +
                                 core::Clip(line_.ItemID.str()) + ", |which takes " + s.needed.ToText() +
                                 " of component " + core::Clip(s.place.item) + ", |";
      if (!ConfirmShortPick(taking, core::Clip(s.place.bin), core::Clip(s.place.location), s.onHand)) {
        window().Select(Id("?INTD:Quantity"));
        return false;
      }
    }
    return true;
  }

  // The history key copies these fields from the last line this form stored on the thread: item,
  // quantity and source on a component line; on a ticket line also unit, cost of goods sold, type
  // and every destination field.
  void AddHistoryFields() {
    for (const char* c : {"?INTD:ItemID", "?INTD:Quantity", "?INTD:LocationFrom", "?INTD:BinFrom"}) {
      AddHistoryField(Id(c));
    }
    if (component_) return;
    for (const char* c : {"?INTD:UnitName", "?INTD:CostOfGoodsSold", "?INTD:Type", "?INTD:JobID",
                          "?INTD:CostCode", "?INTD:ChangeOrder", "?INTD:EquipmentID", "?INTD:CostCategory",
                          "?INTD:LocationTo", "?INTD:BinTo", "?INTD:Account"}) {
      if (int id = window().Find(c)) AddHistoryField(id);
    }
  }

  // OK's check of the ids on the line: the field lookups do not run in the final pass, so a value
  // left after a cancelled lookup is refused here, as is an inactive cost code.
  bool IdsOnFile() {
    ui::Window& w = window();
    if (line_.ItemID.IsBlank()) {
      w.Select(Id("?INTD:ItemID"));
      return false;
    }
    auto blankOr = [](const auto& field, bool onFile) { return field.IsBlank() || onFile; };
    const std::string type = component_ ? std::string() : line_.Type.str();
    const bool job = type == "Job", equipment = type == "Equipment";
    if (!AllOnFile(w, {{Id("?INTD:ItemID"), "Item", line_.ItemID.str(), ReadItem(line_.ItemID.str()).found},
                       {Id("?INTD:LocationFrom"), "Location", line_.LocationFrom.str(),
                        blankOr(line_.LocationFrom, LocationExists(line_.LocationFrom.str()))},
                       {Id("?INTD:BinFrom"), "Area", line_.BinFrom.str(),
                        blankOr(line_.BinFrom, AreaExists(line_.BinFrom.str()))}})) {
      return false;
    }
    if (component_) return true;
    if (!AllOnFile(w, {{Id("?INTD:LocationTo"), "Location", line_.LocationTo.str(),
                        type != "Location" || LocationExists(line_.LocationTo.str())},
                       {Id("?INTD:BinTo"), "Area", line_.BinTo.str(),
                        type != "Location" || AreaExists(line_.BinTo.str())},
                       {Id("?INTD:JobID"), "Job", line_.JobID.str(), !job || JobExists(line_.JobID.str())},
                       {Id("?INTD:CostCode"), "Cost Code", line_.CostCode.str(),
                        !job || domain::JobBudgetLine(line_.JobID.str(), line_.CostCode.str()).has_value()},
                       {Id("?INTD:EquipmentID"), "Equipment", line_.EquipmentID.str(),
                        !equipment || EquipmentExists(line_.EquipmentID.str())},
                       {Id("?INTD:CostCategory"), "Cost Category", line_.CostCategory.str(),
                        !equipment || CategoryExists(line_.EquipmentID.str(), line_.CostCategory.str())},
                       {Id("?INTD:Account"), "GL Account", line_.Account.str(),
                        type != "GL Account" || AccountExists(line_.Account.str())}})) {
      return false;
    }
    if (job && RefuseInactiveCostCode(line_)) {
      w.Select(Id("?INTD:CostCode"));
      return false;
    }
    return true;
  }

  void Ok() override {
    ui::Window& w = window();
    w.UpdateAll();
    if (RefuseReadOnly()) return;
    if (!component_ && line_.Type.str() == "Job") {
      line_.CostCode = domain::CompleteCostCode(line_.CostCode.str(), pd::COSTCODELEN, kFullCostType);
    }
    if (line_.Quantity == core::Decimal(0)) {
      w.Select(Id("?INTD:Quantity"));
      return;
    }
    if (!component_) {
      const std::string type = line_.Type.str();
      if (type == "Location" && (line_.LocationTo.IsBlank() || line_.BinTo.IsBlank())) {
        w.Select(Id("?INTD:LocationTo"));
        return;
      }
      if (type == "Job" && (line_.JobID.IsBlank() || line_.CostCode.IsBlank())) {
        w.Select(Id("?INTD:JobID"));
        return;
      }
      if (type == "Equipment" && (line_.EquipmentID.IsBlank() || line_.CostCategory.IsBlank())) {
        w.Select(Id("?INTD:EquipmentID"));
        return;
      }
      if (type == "GL Account" && line_.Account.IsBlank()) {
        w.Select(Id("?INTD:Account"));
        return;
      }
    }
    if (!IdsOnFile()) return;
    item_ = ReadItem(line_.ItemID.str());
    std::string serial;
    if (item_.serialized) {
      if (core::Clip(serialNumber_).empty()) {
        ui::Message(component_ ? "You must supply a serial number for serialized inventory"
                               : "You must supply a serial number |for serialized inventory",
                    "No Serial Number", ui::MessageIcon::kExclamation, "&OK", 1, pd::GLO.AUDIBLEBEEPS != 0);
        w.Select(Id("?LOC:SerialNumber"));
        return;
      }
      serial = core::Clip(serialNumber_);
      line_.Quantity = 1;
    }
    if (!ComponentsConfirmed()) return;
    if (component_) {
      // A line changed with its quantity and its assembly's count as stored keeps its extension
      // (a serialized component's one-unit line written from the parts list stays one unit).
      const domain::AssemblyHeader& assembly = AssemblyBuffer(set_);
      const bool asStored = request() == ui::request::kChange &&
                            core::Decimal(line_.Quantity) == core::Decimal(asRead_.Quantity) &&
                            files_.FetchAssembly(line_.AssemblyID) == data::Status::kOk &&
                            core::Decimal(files_.assembly().Quantity) == core::Decimal(assembly.Quantity);
      if (!asStored) line_.ExtQuantity = domain::ComponentExtQuantity(line_, assembly.Quantity);
    } else {
      line_.ExtQuantity = line_.Quantity;
    }
    TicketLine saved = line_;
    const domain::TicketInEntry ticket = TicketInEntry(set_);
    domain::LineContext context;
    context.serialText = serial;
    if (request() == ui::request::kChange) context.asRead = asRead_;
    context.ticket = &ticket;
    if (component_) context.assembly = &AssemblyBuffer(set_);
    domain::TicketOutcome o = domain::SaveLine(files_, saved, context);
    if (!ShowOutcome(o)) {
      // Posted or changed by another user since the form read it: nothing can be saved from it.
      if (o.kind == domain::TicketOutcome::kStale) {
        SetResponse(ui::response::kCancelled);
        PostClose();
        return;
      }
      if (o.kind == domain::TicketOutcome::kRefused) FillSerials();
      w.Display();
      return;
    }
    line_ = saved;
    SetLineBuffer(set_, line_);
    SetResponse(ui::response::kCompleted);
    SaveHistory();
    if (request() == ui::request::kInsert && pd::INB.ReInsert == 1) {
      StartNextLine();
      return;
    }
    PostClose();
  }

  // Repetitive insert (the batch's choice): a completed new line is followed by the next new line of
  // the same ticket or assembly, primed as the first was.
  void StartNextLine() {
    ui::Window& w = window();
    Prime(HeaderBuffer(set_));
    openingItem_.clear();
    serialNumber_.clear();
    changeOrderDesc_.clear();
    ShowItem(false);
    ShowSource();
    ShowDestination(false);
    FillSerials();
    w.Select(Id("?INTD:ItemID"));
    w.Display();
  }

  bool component_;
  std::string unitName_;  // the unit a component line shows
  TicketLine line_;
  TicketLine asRead_;  // a change: the stored line as read
  ItemFacts item_;
  std::string openingItem_;
  std::string itemDesc_, locationFromDesc_, binFromDesc_, toDesc1_, toDesc2_, serialNumber_;
  std::uint8_t manualCogsBox_ = 0;
  bool manualCogs_ = false;
  bool changeOrders_ = false;
  std::string changeOrderDesc_;
  std::vector<domain::SerialChoice> choices_;
  FormKeys keys_{*this};
};

}  // namespace

void RunLineForm(const domain::TicketFileSet& set, bool component) {
  tickets::RunForm<LineForm>(set, component);
}

void UpdateINTkDet() {
  RunLineForm(domain::FirstTicketSet(), false);
}
void UpdateINTkDetB() {
  RunLineForm(domain::SecondTicketSet(), false);
}
void UpdateINTkDetA() {
  RunLineForm(domain::FirstTicketSet(), true);
}
void UpdateINTkDetBA() {
  RunLineForm(domain::SecondTicketSet(), true);
}

PLRIN_PROCEDURE(UpdateINTkDet);
PLRIN_PROCEDURE(UpdateINTkDetB);
PLRIN_PROCEDURE(UpdateINTkDetA);
PLRIN_PROCEDURE(UpdateINTkDetBA);

}  // namespace plr::in
