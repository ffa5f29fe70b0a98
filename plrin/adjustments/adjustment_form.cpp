// UpdateINAdjust / UpdateINAdjustB: the form of one adjustment's line over a ticket file set. The
// form shows the item, place, quantity, value and offset, suggests the value of an addition by the
// company's costing method, warns about removals below the stock on hand, completes cost codes,
// finds jobs by name and offers the serials a removal may take. OK hands everything to the domain's
// SaveAdjustment (serial row or reservation, line, header, activity record in one transaction);
// Cancel writes nothing.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/picture.h"
#include "platform/data/file_manager.h"
#include "platform/ui/environment.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_manager.h"
#include "plrin/adjustments/adjustment_windows.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/items/jobs.h"
#include "plrin/frame/form_keys.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/record_binding.h"
#include "plrin/frame/text_case.h"
#include "plrin/ticket_frame/line_entry.h"
#include "plrin/ticket_frame/set_form.h"
#include "plrin/ticket_frame/ticket_common.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in {

// Runs the entry form for one adjustment line in either of two ticket file sets, which differ in
// window name, unit cost kind and a few options. Init loads the line from the set's buffer or
// starts a blank one, and everything the user then edits lives in the form's own members, to which
// the controls are bound. Accepted takes each entered field, checks it or opens its lookup, and
// calls the Show methods, which refresh descriptions and hide or show controls for the chosen
// direction and offset. Ok checks the whole line again, has it saved, and only then writes the
// result back to the set's buffer and the shared channel. The caller and the form exchange ticket
// id, description, date and the insert-another flag through that channel.
extern const char* const k_adjustments_windows;

// One channel serves the whole process, created at the first call. What one run of the form leaves
// in it is still there for the next run and for the caller.
AdjustmentChannel& Channel() {
  static AdjustmentChannel channel;
  return channel;
}

namespace adjustments {
void RegisterAdjustmentWindows() {
  // The static initialiser runs once, so the window text is registered a single time however many
  // forms are opened.
  static const bool done = [] {
    ui::ResourceRegistry::Instance().AddText(k_adjustments_windows, "adjustments.win");
    return true;
  }();
  (void)done;
}
}  // namespace adjustments

namespace {

namespace pd = plr::plrdata;
using namespace plr::in::tickets;
using domain::TicketLine;
using ui::Level;
using ui::MessageIcon;

std::string Plain(const core::Decimal& d) {
  return d.ToText();
}

// `kind` is compared with the text of the line's ValueType, so it must match that text exactly,
// including case and spaces.
struct OffsetControls {
  const char* kind;
  std::vector<const char*> controls;
};
// ?LOC:Description2 stands in both the Job and the Equipment entry; ShowOffset depends on hiding
// before showing because of this.
const OffsetControls kOffsets[] = {
    {"GL Account", {"?AccountPrompt", "?INTD:Account", "?LookupAccount"}},
    {"Job",
     {"?JobPrompt", "?INTD:JobID", "?LookupJob", "?CostCodePrompt", "?INTD:CostCode", "?LookupCostCode",
      "?LOC:Description2"}},
    {"Equipment",
     {"?EquipmentPrompt", "?INTD:EquipmentID", "?LookupEquipment", "?CategoryPrompt", "?INTD:CostCategory",
      "?LookupCategory", "?LOC:Description2"}},
};
// Kept apart from the Job entry above because these need two things at once: the offset "Job" and
// change orders switched on in the settings.
const char* const kChangeOrderControls[] = {"?ChangeOrderPrompt", "?INTD:ChangeOrder", "?LookupChangeOrder",
                                            "?LOC:ChangeOrderDescription"};

// While the form is open the place stands in the line's From fields for both directions; fromTo_
// tells whether it is a source or a destination. Code that reads LocationTo or BinTo here finds
// them cleared for an addition.
class AdjustmentForm : public SetForm {
 public:
  explicit AdjustmentForm(const domain::TicketFileSet& set)
      : SetForm(set.index == 0 ? "UpdateINAdjust" : "UpdateINAdjustB", set) {}

  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    // Comes before OpenWindow, which needs the window text to be registered.
    adjustments::RegisterAdjustmentWindows();
    AdjustmentChannel& ch = Channel();
    if (request() == ui::request::kDelete) {
      // A delete request removes the adjustment in the buffers (its serial released, its header
      // with it) without showing the form; the caller has asked the user already.
      const TicketLine stored = LineBuffer(set_);
      // The line's own ticket id wins; the header buffer supplies it when the line buffer has 0.
      const std::uint32_t ticket = stored.TicketID != 0 ? stored.TicketID : HeaderBuffer(set_).TicketID;
      if (ShowOutcome(domain::DeleteAdjustment(files_, ticket))) SetResponse(ui::response::kCompleted);
      completed_ = response() == ui::response::kCompleted;
      // A fatal level ends Init before the window is opened, after a successful delete as well as
      // a failed one. The caller tells them apart by the response, which is set to completed only
      // on success.
      return Level::kFatal;
    }
    ReadSystem();
    if (request() == ui::request::kInsert) {
      line_ = {};
      line_.TicketID = ch.ticketId;
      line_.Type = std::string(domain::kAdjustAdd);
      line_.ValueType = std::string(domain::kOffsetAccount);
      fromTo_ = "A";
      // An insert starts with an empty description and today's date, overwriting what an earlier
      // run left in the channel.
      ch.transDescription.clear();
      ch.transactionDate = core::Today();
    } else {
      line_ = LineBuffer(set_);
      // Copied before the place is moved below, so asRead_ keeps the line exactly as stored. Ok
      // hands it over for a change, and a copy taken after the move would no longer match the
      // stored line.
      asRead_ = line_;
      if (ch.ticketId == 0) ch.ticketId = line_.TicketID;
      // For a view, or when the header cannot be fetched, the description and date already in the
      // channel are used.
      if (request() == ui::request::kChange && files_.FetchHeader(line_.TicketID) == data::Status::kOk) {
        ch.transDescription = files_.header().Description.str();
        ch.transactionDate = files_.header().Date;
      }
      if (line_.Type == domain::kAdjustAdd) {
        fromTo_ = "A";
        // A stored addition has its place in the To fields, but the controls edit the From fields.
        // Stored with LocationTo A and BinTo 1, it is shown as LocationFrom A and BinFrom 1 with
        // both To fields blank.
        line_.LocationFrom = line_.LocationTo;
        line_.BinFrom = line_.BinTo;
        line_.LocationTo.Clear();
        line_.BinTo.Clear();
      } else {
        fromTo_ = "R";
      }
    }
    // The form works on copies; edits to them reach the channel only after a successful save.
    description_ = ch.transDescription;
    date_ = ch.transactionDate;
    if (OpenWindow("UpdateINAdjust") != Level::kBenign) return Level::kFatal;
    ui::Window& w = window();
    SetHelpTopic(WindowHelpTopic("Adjustments", "in_adjustments_insert_or_change_and_adjustment"));
    w.title = RequestTitle("Adding an Adjustment", "Changing an Adjustment");
    // The second set's form asks before leaving an insert or change when the user wants to be asked.
    AskBeforeCancel(set_.confirmCancel);
    SetUpKeys();
    // The history key copies these from the last adjustment this form saved on the thread.
    for (const char* c :
         {"?INTD:ItemID", "?INTD:LocationFrom", "?INTD:BinFrom", "?INTD:Quantity", "?LOC:ItemDescription",
          "?INTD:UnitCost", "?INTD:NetSalesPrice", "?INTD:ValueType", "?INTD:JobID", "?INTD:Account",
          "?INTD:CostCode", "?INTD:EquipmentID", "?INTD:CostCategory", "?INTD:ChangeOrder"}) {
      AddHistoryField(Id(c));
    }
    textCase_.Add(Id("?TransDescription"), std::string(set_.headerPrefix) + ":Description");
    keys_.Arm(Id("?OK"));
    // The false here and in ShowDirection below means the line is being shown, not entered: its
    // stored place and value stay and no new value is suggested.
    ShowItem(false);
    if (item_.serialized) {
      // ShowItem must have run first, since it fills item_. The serial's text goes to the drop
      // list for a removal and to the plain entry for an addition.
      const std::string text = SerialText(line_.SerialID);
      if (fromTo_ == "R") {
        FillSerials();
        serialPicker_ = text;
      } else {
        serialNumber_ = text;
      }
    }
    ShowDirection(false);
    ShowOffset();
    ShowPlace();
    w.Select(Id("?TransDescription"));
    w.Display();
    return Level::kBenign;
  }

  Level Kill() override {
    // Leaving without a completed save or delete also ends a run of inserts, so the caller does
    // not open the form for another one.
    if (!completed_) Channel().insertAnother = false;
    return WindowManager::Kill();
  }

  void BindControls() override {
    ui::Window& w = window();
    // Binding to line_ lets the code below read entered values from the line and show new ones by
    // changing it and calling Display.
    BindRecordFields(w, pd::INTKDETSchema(), &line_);
    w.Bind("LOC:TransDescription", ui::BindVar(description_));
    w.Bind("LOC:TransactionDate", ui::BindVar(date_));
    w.Bind("LOC:FromTo", ui::BindVar(fromTo_));
    w.Bind("LOC:ItemDescription", ui::BindVar(itemDesc_));
    w.Bind("LOC:LocationDescription", ui::BindVar(locationDesc_));
    w.Bind("LOC:BinDescription", ui::BindVar(binDesc_));
    w.Bind("LOC:UnitName", ui::BindVar(unitName_));
    w.Bind("LOC:CostTitle", ui::BindVar(costTitle_));
    w.Bind("LOC:AverageCost", ui::BindVar(averageCost_));
    w.Bind("LOC:LastCost", ui::BindVar(lastCost_));
    w.Bind("LOC:ValuationPrompt", ui::BindVar(valuation_));
    w.Bind("LOC:Description1", ui::BindVar(description1_));
    w.Bind("LOC:Description2", ui::BindVar(description2_));
    w.Bind("LOC:ChangeOrderDescription", ui::BindVar(changeOrderDesc_));
    w.Bind("LOC:SerialNumber", ui::BindVar(serialNumber_));
    w.Bind("LOC:SerialPicker", ui::BindVar(serialPicker_));
  }

  Level Accepted(int c) override {
    ui::Window& w = window();
    const bool view = request() == ui::request::kView;
    const bool entering = !w.acceptAll && !view;
    // With acceptAll set, or on a view, none of the checks, lookups and messages below run. Cancel
    // is let through, matches no branch, and goes on to the window manager at the end.
    if (!entering && c != Id("?CANCEL")) return WindowManager::TakeAccepted();
    if (c == Id("?FromTo")) {
      // Type must follow fromTo_ here, since the control is bound to fromTo_ and not to the line.
      line_.Type = std::string(fromTo_ == "R" ? domain::kAdjustRemove : domain::kAdjustAdd);
      ShowDirection(true);
    } else if (c == Id("?INTD:ItemID")) {
      // An id typed in another case names its item as the item file holds it.
      TakeItemIdAsFiled(line_.ItemID);
      // Validate returning false means the entry is not accepted; returning at once keeps the
      // defaults of ShowItem from being applied for it.
      if (!Validate(c, line_.ItemID.IsBlank() || ReadItem(line_.ItemID.str()).found,
                    [this] { return LookUpItem(line_.ItemID); })) {
        return Level::kBenign;
      }
      ShowItem(true);
    } else if (c == Id("?LookupItem")) {
      if (LookUpItem(line_.ItemID)) ShowItem(true);
    } else if (c == Id("?INTD:LocationFrom") || c == Id("?LookupLocation")) {
      if (!EnteredOrLookedUp(c, "?LookupLocation",
                             line_.LocationFrom.IsBlank() || LocationExists(line_.LocationFrom.str()),
                             [this] { return LocationLookup(); })) {
        return Level::kBenign;
      }
      ShowPlace();
    } else if (c == Id("?INTD:BinFrom") || c == Id("?LookupBin")) {
      // The lookup's answer is not needed: whatever area the line now holds goes through the same
      // stock check as a typed one.
      if (c == Id("?LookupBin")) AreaLookup();
      if (fromTo_ == "R" && !line_.BinFrom.IsBlank()) {
        domain::StockLevel level = StockHere();
        // A removal from an area with no stock record, or with less than the quantity, needs the
        // user's consent. With 3 on hand and a quantity of 5 the question appears; with 5 on hand
        // it does not. A No puts the focus back on the area.
        if ((!level.exists || level.onHand < Quantity()) && !ConfirmNegative(level)) {
          w.Select(Id("?INTD:BinFrom"));
          return Level::kBenign;
        }
      }
      ShowPlace();
      // The serials offered depend on the area, so a changed area needs a new list.
      FillSerials();
      // Only a typed area is validated; one that came through the lookup button skips this.
      if (c == Id("?INTD:BinFrom") && !Validate(c, line_.BinFrom.IsBlank() || AreaExists(line_.BinFrom.str()),
                                                [this] { return AreaLookup(); })) {
        return Level::kBenign;
      }
    } else if (c == Id("?INTD:Quantity")) {
      if (fromTo_ == "R") {
        domain::StockLevel level = StockHere();
        // A known level below the quantity gives a message with no choice and ends the handling
        // before Total(). With 3 on hand, 5 stops here and 3 passes. A place with no stock record
        // goes to the question below instead.
        if (level.exists && level.onHand < Quantity()) {
          ui::Message(
              "You have entered a quantity of " + Plain(Quantity()) + ", but area " + line_.BinFrom.str() +
                  " in location " + line_.LocationFrom.str() + " shows an available quantity of " +
                  Plain(level.onHand) + ".||You cannot pick from this location and area.",
              "Insufficient Quantity", MessageIcon::kExclamation, "&OK", 1, pd::GLO.AUDIBLEBEEPS != 0);
          w.Display();
          return Level::kBenign;
        }
        if (!level.exists && !line_.BinFrom.IsBlank() && !ConfirmNegative(level)) {
          w.Select(Id("?INTD:BinFrom"));
          return Level::kBenign;
        }
      }
      Total();
    } else if (c == Id("?INTD:UnitCost")) {
      Total();
    } else if (c == Id("?INTD:ValueType")) {
      ShowOffset();
    } else if (c == Id("?INTD:JobID") || c == Id("?LookupJob")) {
      // A typed text that is no job id is searched among the job names first.
      if (c == Id("?INTD:JobID") && !line_.JobID.IsBlank() && !JobExists(line_.JobID.str()) && !SearchJob()) {
        w.Select(c);
        return Level::kBenign;
      }
      // The job is looked up afresh because SearchJob may have replaced the typed text with a real
      // id. If it found nothing, the text is still no job id and the job lookup opens here.
      if (!EnteredOrLookedUp(c, "?LookupJob", line_.JobID.IsBlank() || JobExists(line_.JobID.str()),
                             [this] { return JobLookup(); })) {
        return Level::kBenign;
      }
      ShowOffset();
    } else if (c == Id("?INTD:CostCode") || c == Id("?LookupCostCode")) {
      // A code from the lookup is put through the same completion and checks as a typed one.
      if (c == Id("?LookupCostCode")) CostCodeLookup();
      if (!CostCodeAccepted()) return Level::kBenign;
    } else if (c == Id("?INTD:ChangeOrder")) {
      ChangeOrderAccepted();
    } else if (c == Id("?LookupChangeOrder")) {
      ChangeOrderLookup();
    } else if (c == Id("?INTD:Account") || c == Id("?LookupAccount")) {
      if (!EnteredOrLookedUp(c, "?LookupAccount",
                             line_.Account.IsBlank() || AccountExists(line_.Account.str()),
                             [this] { return LookUpAccount(line_.Account); })) {
        return Level::kBenign;
      }
      ShowOffset();
    } else if (c == Id("?INTD:EquipmentID") || c == Id("?LookupEquipment")) {
      if (!EnteredOrLookedUp(c, "?LookupEquipment",
                             line_.EquipmentID.IsBlank() || EquipmentExists(line_.EquipmentID.str()),
                             [this] { return LookUpEquipment(line_.EquipmentID); })) {
        return Level::kBenign;
      }
      ShowOffset();
    } else if (c == Id("?INTD:CostCategory") || c == Id("?LookupCategory")) {
      // Set before the category is checked or looked up, so the global holds this line's equipment
      // by then.
      pd::EQUIPFIELD = line_.EquipmentID;
      if (!EnteredOrLookedUp(c, "?LookupCategory",
                             line_.CostCategory.IsBlank() ||
                                 CategoryExists(line_.EquipmentID.str(), line_.CostCategory.str()),
                             [this] { return LookUpCostCategory(line_.EquipmentID, line_.CostCategory); })) {
        return Level::kBenign;
      }
      ShowOffset();
    } else if (c == Id("?SerialPicker")) {
      // Cleared first, so a text that matches no offered serial leaves 0, meaning none chosen, and
      // not the id of the previous choice.
      line_.SerialID = 0;
      for (const domain::SerialChoice& s : choices_) {
        if (s.serialNo == serialPicker_) line_.SerialID = s.serialId;
      }
    } else if (c == Id("?Calendar")) {
      ui::CalendarRequest r;
      r.date = date_;
      r.title = "Select a Date";
      // Without a date from the calendar, the present date stays.
      if (auto d = ui::CurrentPrompter().Calendar(r)) date_ = *d;
    }
    w.Display();
    return WindowManager::TakeAccepted();
  }

  // The date keys edit the transaction date (F2 there opens the calendar, as on every lookup entry).
  Level TakeFieldEvent() override {
    const ui::Event& e = event();
    // Accepting a new location does not refill the list by itself; filling it when the control is
    // selected makes it match the place now on the line.
    if (e.kind == ui::EventKind::kSelected && e.control == Id("?SerialPicker")) FillSerials();
    // F2 is left out so that it reaches the base class, which handles the lookup pairs, the
    // calendar among them.
    if (e.kind == ui::EventKind::kAlertKey && e.control == Id("?TransactionDate") && e.key != ui::key::kF2) {
      if (request() == ui::request::kView) return Level::kBenign;
      // Brings a date typed but not yet accepted into date_, so the key acts on what the user sees
      // and not on the older value.
      window().Update(e.control);
      date_ = siblings::EDITDATE(date_, std::to_string(e.key));
      ShowValueAgain(window(), e.control);
      window().Display();
      return Level::kBenign;
    }
    return SetForm::TakeFieldEvent();
  }

 private:
  // F2 presses the lookup button of each lookup entry and the calendar button of the date; the
  // date keys edit the date; the number pad's 5, 6 and decimal point choose the offset type "Job",
  // "GL Account" and "Equipment".
  void SetUpKeys() {
    PairLookups({{"?INTD:ItemID", "?LookupItem"},
                 {"?INTD:LocationFrom", "?LookupLocation"},
                 {"?INTD:BinFrom", "?LookupBin"},
                 {"?INTD:JobID", "?LookupJob"},
                 {"?INTD:Account", "?LookupAccount"},
                 {"?INTD:CostCode", "?LookupCostCode"},
                 {"?INTD:EquipmentID", "?LookupEquipment"},
                 {"?INTD:CostCategory", "?LookupCategory"},
                 {"?INTD:ChangeOrder", "?LookupChangeOrder"},
                 {"?TransactionDate", "?Calendar"}});
    for (const ui::KeyCode k : siblings::EditDateKeys()) window().Alert(Id("?TransactionDate"), k);
    ArmChoiceKeys(
        "?INTD:ValueType",
        {{ui::key::kPad5, "Job"}, {ui::key::kPad0 + 6, "GL Account"}, {ui::key::kPadPoint, "Equipment"}});
  }

  // Read when the form opens and again on a switch to removal. costing_ then decides both the
  // suggested value of an addition and the valuation text of a removal.
  void ReadSystem() {
    const domain::LineSettings settings = domain::ReadLineSettings();
    costing_ = settings.costing;
    changeOrders_ = settings.changeOrders;
  }

  core::Decimal Quantity() const { return line_.Quantity; }
  // Goes through the set because the two sets may keep the unit cost in different forms;
  // arithmetic on it should use this and not the raw field.
  core::Decimal UnitCost() const { return domain::LineUnitCost(set_, line_); }

  // Reads the stock anew at each call for the item, location and area now on the line, so callers
  // need the line up to date first.
  domain::StockLevel StockHere() const {
    return domain::ReadStock({line_.ItemID.str(), line_.LocationFrom.str(), line_.BinFrom.str()});
  }

  // True only for the first button, Yes. Callers treat false as a return to the area field.
  bool ConfirmNegative(const domain::StockLevel& level) {
    return ui::Message(
               "You have entered a quantity of " + Plain(Quantity()) + ", but area " + line_.BinFrom.str() +
                   " in location " + line_.LocationFrom.str() + " shows an available quantity of " +
                   Plain(level.onHand) +
                   ".  Picking from this area will result in a NEGATIVE QUANTITY at this area!||Are you "
                   "CERTAIN you wish to pick from this location and area?",
               "Confirm Selection", MessageIcon::kQuestion, "&Yes|&No", 2, pd::GLO.AUDIBLEBEEPS != 0) == 1;
  }

  void Total() {
    // A set with decimal costs multiplies in decimals; the other multiplies doubles and converts
    // at the end, so the two can differ in the last place. Both bring the total to 4 places: 2.25
    // at 1.2345 is 2.777625 and becomes 2.7776.
    if (set_.unitCost == domain::UnitCostKind::kDecimal) {
      line_.NetSalesPrice = (Quantity() * UnitCost()).Round(4);
    } else {
      line_.NetSalesPrice = core::Decimal::FromDouble(Quantity().ToDouble() * line_.UnitCost, 4);
    }
  }

  void SuggestValue() {
    core::Decimal v = domain::DefaultUnitValue(costing_, line_.ItemID.str(), UnitCost());
    // Decimal sets get the value rounded to 4 places before it is stored, the other keeps it
    // whole: 12.34567 becomes 12.3457 in the first case and stays 12.34567 in the second. Total()
    // comes after, because it multiplies by the cost stored here.
    line_.UnitCost = set_.unitCost == domain::UnitCostKind::kDecimal ? v.Round(4).ToDouble() : v.ToDouble();
    Total();
  }

  // Item facts on the form; `entered`: the user entered or changed the item (its default place
  // applies, a serialized item takes one unit, an addition gets its suggested value).
  void ShowItem(bool entered) {
    ui::Window& w = window();
    item_ = ReadItem(line_.ItemID.str());
    itemDesc_ = item_.description;
    unitName_ = item_.unit;
    costTitle_ = "Cost Information for Item: " + line_.ItemID.str();
    pd::INMASTERRecord rec;
    data::FileManager file(pd::INMASTERSchema(), rec);
    // The record is the file manager's buffer, so the key field must be filled before the fetch.
    rec.ItemID = line_.ItemID;
    if (item_.found && file.TryFetch("KeyItemID") == data::Status::kOk) {
      averageCost_ = rec.AverageCost;
      lastCost_ = rec.LastCost.value().ToDouble();
    } else {
      // Zeroed when the item is not found, so the costs of the item shown before do not linger.
      averageCost_ = 0;
      lastCost_ = 0;
    }
    if (item_.serialized) {
      // Applies on opening too, not just on entry: a serial number stands for a single unit, so
      // the quantity is fixed at 1 and its field locked.
      line_.Quantity = 1;
      w.Disable(Id("?INTD:Quantity"));
    } else {
      w.Enable(Id("?INTD:Quantity"));
    }
    if (entered && item_.found) {
      // The default area is considered only along with a default location. An item with a location
      // but no area leaves the line's area as it is.
      if (!item_.location.empty()) {
        line_.LocationFrom = item_.location;
        if (!item_.bin.empty()) line_.BinFrom = item_.bin;
      }
      ShowPlace();
      if (fromTo_ == "A") SuggestValue();
    }
    // Comes last, because for a removal it reads the serials of the place that may just have been
    // replaced above.
    ShowSerialControls();
  }

  // Shows one of three states: nothing for an item without serials, a free entry for an addition,
  // whose serial is typed, and a drop list for a removal, whose serial must come from stock.
  void ShowSerialControls() {
    ui::Window& w = window();
    const bool add = fromTo_ != "R";
    if (!item_.serialized) {
      for (const char* c : {"?SerialPrompt", "?SerialNumber", "?SerialPicker"}) w.Hide(Id(c));
      return;
    }
    w.Unhide(Id("?SerialPrompt"));
    if (add) {
      w.Unhide(Id("?SerialNumber"));
      w.Hide(Id("?SerialPicker"));
    } else {
      w.Hide(Id("?SerialNumber"));
      w.Unhide(Id("?SerialPicker"));
      FillSerials();
    }
  }

  // Direction: an addition shows its value and may take any offset; a removal is valued at proof
  // listing and posting, offset to a ledger account.
  void ShowDirection(bool switched) {
    ui::Window& w = window();
    if (fromTo_ == "R") {
      for (const char* c : {"?UnitCostPrompt", "?INTD:UnitCost", "?TotalPrompt", "?INTD:NetSalesPrice"})
        w.Hide(Id(c));
      if (switched) ReadSystem();
      // If the costing method has no text of its own, the text already held stays; if there is
      // none either, the one for 'F' is used, so the prompt is not left empty.
      if (auto text = domain::ValuationPrompt(costing_)) valuation_ = *text;
      if (valuation_.empty()) valuation_ = *domain::ValuationPrompt('F');
      w.Unhide(Id("?ValuationPrompt"));
      w.Disable(Id("?INTD:ValueType"));
      // The offset field is disabled for a removal, so a "Job" or "Equipment" chosen while it was
      // an addition has to be replaced here.
      line_.ValueType = std::string(domain::kOffsetAccount);
      // On opening, Init calls ShowOffset itself, so only a switch needs it here.
      if (switched) ShowOffset();
    } else {
      for (const char* c : {"?UnitCostPrompt", "?INTD:UnitCost", "?TotalPrompt", "?INTD:NetSalesPrice"}) {
        w.Unhide(Id(c));
      }
      w.Hide(Id("?ValuationPrompt"));
      w.Enable(Id("?INTD:ValueType"));
      // Limited to a switch so that opening a stored addition does not replace its saved value
      // with a suggestion.
      if (switched && !line_.ItemID.IsBlank()) SuggestValue();
    }
    ShowSerialControls();
  }

  void ShowPlace() {
    locationDesc_ = LocationDescription(line_.LocationFrom.str());
    // An area is described within its location, so both fields must be current.
    binDesc_ = AreaDescription(line_.LocationFrom.str(), line_.BinFrom.str());
  }

  void ShowOffset() {
    ui::Window& w = window();
    const std::string kind = line_.ValueType.str();
    // Hiding all the other kinds first and showing the chosen one after keeps shared controls
    // right. In a single pass, "Job" would show ?LOC:Description2 and the Equipment entry after it
    // would hide it again.
    for (const OffsetControls& o : kOffsets) {
      if (kind == o.kind) continue;
      for (const char* c : o.controls) w.Hide(Id(c));
    }
    for (const OffsetControls& o : kOffsets) {
      if (kind != o.kind) continue;
      for (const char* c : o.controls) w.Unhide(Id(c));
    }
    const bool showCo = kind == "Job" && changeOrders_;
    for (const char* c : kChangeOrderControls) {
      if (showCo) {
        w.Unhide(Id(c));
      } else {
        w.Hide(Id(c));
      }
    }
    // The ledger account branch sets no second description, so one left from a job or equipment
    // must go.
    description2_.clear();
    if (kind == "Job") {
      // The change order shown; a cost code it gives the line is handled as entered.
      const bool entering = !w.acceptAll && request() != ui::request::kView;
      // Runs before the descriptions are read, since it may give the line a cost code that
      // CostCodeDescription then has to describe.
      ShowChangeOrderAgain(w, Id("?INTD:CostCode"), line_, 'L', changeOrderDesc_, entering);
      description1_ = JobName(line_.JobID.str());
      description2_ = CostCodeDescription(line_);
    } else if (kind == "Equipment") {
      description1_ = EquipmentDescription(line_.EquipmentID.str());
      if (!line_.CostCategory.IsBlank()) {
        description2_ = CategoryDescription(line_.CostCategory.str());
        if (description2_.empty()) description2_ = "Code Not In Dictionary";
      }
    } else {
      // Also taken for a blank or unknown offset type.
      description1_ = AccountDescription(line_.Account.str());
    }
    description1_ = core::Text<20>(description1_).str();
  }

  void FillSerials() {
    ui::Window& w = window();
    choices_.clear();
    ui::Control& drop = w.Ctl(Id("?SerialPicker"));
    drop.from.clear();
    // The old choices are already gone at this point, so an addition or an item without serials
    // ends with an empty list.
    if (!item_.serialized || fromTo_ != "R") return;
    // The line's own detail and serial ids are passed so that a serial this line already holds can
    // be offered along with the free ones.
    choices_ = domain::FillSerialList({line_.ItemID.str(), line_.LocationFrom.str(), line_.BinFrom.str()},
                                      line_.DetailID, line_.SerialID);
    for (const domain::SerialChoice& s : choices_) {
      drop.from.push_back({s.serialNo, s.serialNo});
      // Only the serial held by this line sets the shown text; a different one picked by the user
      // keeps the text it was picked with.
      if (s.heldByLine && s.serialId == line_.SerialID) serialPicker_ = s.serialNo;
    }
    w.Touch();
  }

  // A value on file (or blank) passes; another opens the lookup (see KeepOrLookUp).
  template <class L>
  bool Validate(int control, bool onFile, L&& lookup) {
    return KeepOrLookUp(window(), control, onFile, std::forward<L>(lookup));
  }

  // The field's lookup button opens the lookup; a typed value is validated as above.
  template <class L>
  bool EnteredOrLookedUp(int control, const char* button, bool onFile, L&& lookup) {
    if (control != Id(button)) return Validate(control, onFile, std::forward<L>(lookup));
    // The lookup's answer is dropped and true returned, so the caller refreshes its descriptions
    // even if nothing was chosen. Only a typed value can be turned down.
    lookup();
    return true;
  }

  bool LocationLookup() { return LookUpLocation(line_.LocationFrom); }
  bool AreaLookup() { return LookUpAreaWithStock(line_.LocationFrom, line_.BinFrom, line_.ItemID.str()); }
  bool JobLookup() { return LookUpJob(line_.JobID); }
  bool CostCodeLookup() { return LookUpCostCode(line_.JobID, line_.CostCode); }

  // A typed text that is no job id: the jobs whose names contain it (second set: whose ids begin
  // with it first); one is taken, several are offered, none leaves the job lookup to the caller.
  bool SearchJob() {
    const std::optional<std::string> chosen = SearchJobByName(line_.JobID.str(), set_.jobSearchByIdFirst);
    // True means go on, not found: with no match the typed text stays and the caller's check opens
    // the job lookup. False comes only from a blank choice, on which the caller returns to the job
    // field.
    if (!chosen) return true;
    line_.JobID = *chosen;
    return !line_.JobID.IsBlank();
  }

  // Completion, validation, inactive check and the change order reset of a cost code.
  bool CostCodeAccepted() {
    const bool kept = TakeCostCode(window(), Id("?INTD:CostCode"), line_, 'L', changeOrderDesc_);
    // Called whether or not the code was kept, because the check may have changed the line either
    // way; the answer is returned afterwards.
    ShowOffset();
    return kept;
  }

  void ShowChangeOrder() { ShowLineChangeOrder(line_, changeOrderDesc_); }

  void ChangeOrderAccepted() {
    if (TakeTypedChangeOrder(line_, changeOrderDesc_) == ChangeOrderTyped::kLookup) ChangeOrderLookup();
  }

  void ChangeOrderLookup() {
    if (!LookUpChangeOrder(line_, changeOrderDesc_)) return;
    ShowOffset();
    window().Select(Id("?INTD:ChangeOrder"));
  }

  void Ok() override {
    ui::Window& w = window();
    // Takes in a field still being edited, so the checks below see what is on the screen.
    w.UpdateAll();
    if (RefuseReadOnly()) return;
    // A required entry left blank is named (the quantity must be above 0) and gets the focus.
    auto require = [&](bool missing, const char* control) {
      if (missing) TellRequired(Id(control));
      return missing;
    };
    if (require(line_.ItemID.IsBlank(), "?INTD:ItemID") ||
        require(line_.LocationFrom.IsBlank(), "?INTD:LocationFrom") ||
        require(line_.BinFrom.IsBlank(), "?INTD:BinFrom")) {
      return;
    }
    // A removal is checked as a ledger account offset whatever ValueType holds.
    const std::string kind = fromTo_ == "R" ? std::string(domain::kOffsetAccount) : line_.ValueType.str();
    if (kind == "GL Account" && require(line_.Account.IsBlank(), "?INTD:Account")) return;
    if (kind == "Job" && (require(line_.JobID.IsBlank(), "?INTD:JobID") ||
                          require(line_.CostCode.IsBlank(), "?INTD:CostCode"))) {
      return;
    }
    if (kind == "Equipment" && (require(line_.EquipmentID.IsBlank(), "?INTD:EquipmentID") ||
                                require(line_.CostCategory.IsBlank(), "?INTD:CostCategory"))) {
      return;
    }
    if (Quantity().IsZero() || Quantity().IsNegative()) {
      ui::Message("The quantity must be greater than 0.", "Required Field", MessageIcon::kExclamation);
      w.Select(Id("?INTD:Quantity"));
      return;
    }
    // Read again because the serial checks below rely on item_, and the id may have changed since
    // ShowItem last ran.
    item_ = ReadItem(line_.ItemID.str());
    domain::AdjustmentEdit edit;
    // The channel's ticket id, set by the caller or by Init, comes before the line's.
    edit.ticketId = Channel().ticketId != 0 ? Channel().ticketId : line_.TicketID;
    edit.line = line_;
    edit.addition = fromTo_ != "R";
    edit.serialNumber = core::Clip(serialNumber_);
    edit.description = core::Clip(description_);
    edit.date = date_;
    if (item_.serialized && edit.addition && edit.serialNumber.empty()) {
      ui::Message("Please supply a serial number.", "Missing Serial Number", MessageIcon::kInformation);
      w.Select(Id("?SerialNumber"));
      return;
    }
    // Tests the picker's text, not SerialID, so the user is asked about what the form shows.
    if (item_.serialized && !edit.addition && core::Clip(serialPicker_).empty()) {
      ui::Message("Please select a serial number.", "Missing Serial Number", MessageIcon::kInformation);
      w.Select(Id("?SerialPicker"));
      return;
    }
    // Set for a change only; an insert has no earlier stored line to compare with.
    if (request() == ui::request::kChange) edit.asRead = asRead_;
    domain::AdjustmentOutcome o = domain::SaveAdjustment(files_, edit, request() == ui::request::kInsert);
    // Apart from the stale case, a failed save leaves the form open with the entries intact, so
    // the user can correct them and press OK again.
    if (!ShowOutcome(o)) {
      // Posted or changed by another user since the form read it: nothing can be saved from it.
      if (o.kind == domain::AdjustmentOutcome::kStale) {
        SetResponse(ui::response::kCancelled);
        PostClose();
        return;
      }
      // A refusal may mean the serials on offer are out of date, so the list is read again.
      if (o.kind == domain::AdjustmentOutcome::kRefused) FillSerials();
      w.Display();
      return;
    }
    SaveHistory();  // the values as entered, before the stored line (an addition's "To" fields) comes back
    line_ = edit.line;
    // Gives the caller the line as saved, in stored layout, through the set's buffer.
    SetLineBuffer(set_, line_);
    Channel().transDescription = edit.description;
    Channel().transactionDate = edit.date;
    // Must be set before the window closes, or Kill would clear the insert-another flag after a
    // good save.
    completed_ = true;
    SetResponse(ui::response::kCompleted);
    PostClose();
  }

  TicketLine line_;
  TicketLine asRead_;  // a change: the stored line as read
  ItemFacts item_;
  // Chosen by the settings; a blank stands until ReadSystem has run.
  char costing_ = ' ';
  bool changeOrders_ = false;
  bool completed_ = false;
  // "A" for an addition, "R" for a removal. Some tests ask for "R" and others for "A", so a third
  // value would be handled inconsistently.
  std::string fromTo_ = "A";
  std::string description_;
  core::Date date_;
  std::string itemDesc_, locationDesc_, binDesc_, unitName_, costTitle_, valuation_, description1_,
      description2_, changeOrderDesc_, serialNumber_, serialPicker_;
  // Shown for information; no total or saved field is worked out from these.
  double averageCost_ = 0, lastCost_ = 0;
  // The rows behind the drop list. The list holds only serial texts, and the picked text is turned
  // back into an id through these.
  std::vector<domain::SerialChoice> choices_;
  // This and keys_ take the form itself, and being declared last they are built after the other
  // members and destroyed before them.
  TextCaseMenu textCase_{*this};
  FormKeys keys_{*this};
};

}  // namespace

void RunAdjustmentForm(const domain::TicketFileSet& set) {
  // Each run uses a new form object, so nothing carries over in its members; only the channel, the
  // buffers and the saved history outlast it.
  AdjustmentForm(set).Run();
}

void UpdateINAdjust() {
  RunAdjustmentForm(domain::FirstTicketSet());
}
void UpdateINAdjustB() {
  RunAdjustmentForm(domain::SecondTicketSet());
}
PLRIN_PROCEDURE(UpdateINAdjust);
PLRIN_PROCEDURE(UpdateINAdjustB);

}  // namespace plr::in
