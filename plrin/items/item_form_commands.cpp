// The commands of the item form.
#include "plrin/items/item_form_commands.h"
#include "plrin/frame/temporary_limits.h"

#include <algorithm>
#include <functional>

#include "platform/core/text.h"
#include "platform/ui/browse.h"
#include "platform/ui/prompter.h"
#include "plrin/domain/items/lookups.h"
#include "plrin/frame/bundle_explosion.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/items/component_form.h"
#include "plrin/items/vendor_items.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/plrgl.h"
#include "suite/siblings/plrjc.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in {
namespace {

using plrdata::Access;
using plrdata::INM;

// Help() pairs this table with kTabHelp by position, so a tab added or moved here needs its help
// entry at the same index there.
constexpr const char* kTabs[] = {"?Tab:General", "?Tab:Pricing", "?Tab:Conversions", "?Tab:Vendors",
                                 "?Tab:Stock",   "?Tab:Notes",   "?Tab:Photograph",  "?Tab:Assembly"};

// Help of each tab (the Assembly tab leaves the topic as it is).
constexpr const char* kTabHelp[] = {
    "html/IN_Maintain_Item_Price_File.htm#in_insert_or_change_an_item",
    "html/IN_Maintain_Item_Price_File.htm#in_sales_pricing_tab",
    "html/IN_Maintain_Item_Price_File.htm#in_mipf_conversions_tab_defined",
    "html/IN_Maintain_Item_Price_File.htm#in_purchase_pricing_tab",
    "html/IN_Maintain_Item_Price_File.htm#in_inventory_tab",
    "html/IN_Maintain_Item_Price_File.htm#in_mipf_user_defined_tab",
    "html/IN_Maintain_Item_Price_File.htm#im_mipf_photo__tab_",
    nullptr,
};

// One Send To button with the list it sends. The title stops at an open parenthesis because
// SendTo() completes it: for item A100 the first one becomes "Sales Pricing for Item (A100) "
// followed by the item's description.
struct SendToList {
  const char* button;
  const char* list;
  const char* title;
  const char* folder;
};
// TakeEvent() passes the index of a row here to SendTo(), and Reset() walks the same rows to
// enable or disable the buttons.
constexpr SendToList kSendTo[] = {
    {"?SENDTO", "?LISTPRICELEVEL", "Sales Pricing for Item (", "\\Brookfax\\Item Price Levels"},
    {"?SENDTO:2", "?LISTCONVERSIONS", "Unit Conversions for Item (", "\\Brookfax\\Item Conversions"},
    {"?SENDTO:3", "?LISTVENDORPRICES", "Vendor Pricing for Item (", "\\Brookfax\\Item Vendor Prices"},
    {"?SENDTO:4", "?LIST:2", "Quantities in Stock for Item (", "\\Brookfax\\Item Quantities by Location"},
    {"?SENDTO:5", "?LISTNOTES", "Notes for Inventory Item (", "\\Brookfax\\Item Notes"},
};

struct LookupControls {
  const char* entry;
  const char* button;
  const char* description;
};
// The order must match the enum Lookup, because the index is cast to a Lookup in TakeEvent() and
// back again elsewhere: row 0 is kAccount, 1 kIncomeAccount, 2 kLocation, 3 kArea. A row out of
// place would validate an entry against the wrong file.
constexpr LookupControls kLookups[] = {
    {"?INM:GLAccount", "?CALLLOOKUP", "?ACCOUNTDESCRIPTION"},
    {"?INM:IncomeAccount", "?CALLLOOKUP:4", "?INCOMEACCOUNTDESCRIPTION"},
    {"?INM:Location", "?CALLLOOKUP:2", "?DEFAULTLOCDESCRIPTION"},
    {"?INM:Bin", "?CALLLOOKUP:3", "?DEFAULTBINDESCRIPTION"},
};

void NotAvailable(const std::string& what) {
  ui::Message(what + " is not available in this installation.", "Report Not Available",
              ui::MessageIcon::kInformation);
}

// Calls a procedure of the table by name; a missing one answers cancelled.
void CallOrCancel(const char* name) {
  // Request and response are set by hand when nothing ran, so that a completed response from an
  // earlier call is not taken for a choice made now.
  if (!CallProcedure(name)) {
    ui::CurrentEnvironment().SetRequest(ui::request::kNone);
    ui::CurrentEnvironment().SetResponse(ui::response::kCancelled);
  }
}

// The form's item and prompts, kept across a report that uses the same record buffers.
class KeptBuffers {
 public:
  // The copies are taken on construction, so the object has to be made after form_.Update() and
  // before the report is called.
  KeptBuffers() : item_(plrdata::INM), prompts_(plrdata::USD) {}
  // Nothing restores the buffers on destruction; the caller must call this after the report and
  // before the form is displayed or reset.
  void Restore() {
    plrdata::INM = item_;
    plrdata::USD = prompts_;
  }

 private:
  plrdata::INMASTERRecord item_;
  plrdata::USERDEFRecord prompts_;
};

// Prints a report over a limit set made for this print (the saved-limits pattern's helper).
bool PrintThroughLimits(const char* procedure, const std::function<void(plrdata::POLIMITSRecord&)>& fill) {
  // The result of CallProcedure is dropped inside the lambda, which is why both prints ask
  // FindProcedure first and tell the user when the report is missing.
  return PrintOverTemporaryLimitSet([procedure] { CallProcedure(procedure); }, fill);
}

}  // namespace

// Registers with the form and binds the numbers that RunLookup() passes to Run. The component
// form's number, kComponentForm, is not bound here.
ItemFormCommands::ItemFormCommands(ui::WindowManager& form) : form_(form), wizard_(form) {
  form_.AddItem(*this);
  form_.SetProcedure(kAccountLookup, siblings::BROWSEGLMASTER);
  form_.SetProcedure(2, siblings::BROWSEGLMASTER);
  form_.SetProcedure(kLocationLookup, [] { CallOrCancel("BrowseINLoc"); });
  form_.SetProcedure(kAreaLookup, [] { CallOrCancel("BrowseINBin"); });
}

// Leaves the form only while it still has a window and has not been killed.
ItemFormCommands::~ItemFormCommands() {
  if (form_.HasWindow() && !form_.killed()) form_.RemoveItem(*this);
}

// The order counts: the tree must exist before BuildTree() can highlight its first row, and
// opened_ is set last because TakeEvent() and Reset() do nothing until then.
void ItemFormCommands::Opened() {
  ui::Window& w = form_.window();
  tree_ = std::make_unique<BundleTree>(form_, w.Id("?LISTBUNDLEITEMS"));
  // An alerted key reaches TakeEvent() as a kAlertKey event on the control; F2 is turned there
  // into a press of the entry's lookup button.
  for (const auto& l : kLookups) w.Alert(w.Id(l.entry), ui::key::kF2);
  w.Alert(w.Id("?INM:CostCode"), ui::key::kF2);
  w.Alert(w.Id("?PHOTOFILE"), ui::key::kF2);
  w.Alert(w.Id("?LISTNOTES"), ui::key::kSpace);
  // An item being changed already has its ids, so their descriptions are filled at once.
  // ShowDescription() opens no lookup, even for an id that is no longer found.
  if (form_.request() == ui::request::kChange) {
    for (Lookup k : {Lookup::kAccount, Lookup::kIncomeAccount, Lookup::kLocation, Lookup::kArea})
      ShowDescription(k);
  }
  // Other assembly types start without an explosion; AssemblyTypeChanged() builds the tree if the
  // user switches to "B" later.
  if (INM.AssemblyType == "B") BuildTree();
  wizard_.Open();
  opened_ = true;
}

// The list control's pointer is cleared while the window still exists, because tree_ is freed
// together with this object and the control must not go on pointing at it.
void ItemFormCommands::Kill() {
  wizard_.Save();
  if (tree_ && form_.HasWindow()) form_.window().Ctl(tree_->listControl()).list = nullptr;
}

void ItemFormCommands::Reset(bool /*force*/) {
  if (!opened_ || !form_.HasWindow() || form_.window().closed) return;
  ui::Window& w = form_.window();
  // Send To is offered only while its list holds rows.
  for (const auto& s : kSendTo) {
    // A control without a list counts as empty, so its button is disabled.
    const ui::ListData* rows = w.Ctl(s.list).list;
    const int button = w.Id(s.button);
    const bool any = rows && rows->RowCount() > 0;
    // The button is touched only when its state has to change.
    if (any != w.IsEnabled(button)) any ? w.Enable(button) : w.Disable(button);
  }
  wizard_.Refresh();
}

// Answers kNotify where the command is finished here and kBenign where the form or a list still
// has its part to do. The tree is asked first, then alerted keys, then a click in the tag column,
// and last the accepted controls.
ui::Level ItemFormCommands::TakeEvent(const ui::Event& e) {
  if (!opened_) return ui::Level::kBenign;
  ui::Window& w = form_.window();
  if (tree_ && tree_->TakeEvent(e)) return ui::Level::kNotify;
  if (e.kind == ui::EventKind::kAlertKey) {
    if (e.key == ui::key::kF2) {
      for (const auto& l : kLookups) {
        if (e.control == w.Id(l.entry)) {
          // Posting the button's event instead of calling LookupButton() gives F2 and a mouse
          // click the same path.
          w.Post(ui::EventKind::kAccepted, w.Id(l.button));
          return ui::Level::kNotify;
        }
      }
      if (e.control == w.Id("?INM:CostCode")) {
        w.Post(ui::EventKind::kAccepted, w.Id("?LOOKUPCOSTCODE"));
        return ui::Level::kNotify;
      }
      if (e.control == w.Id("?PHOTOFILE")) {
        w.Post(ui::EventKind::kAccepted, w.Id("?LOOKUPFILE"));
        return ui::Level::kNotify;
      }
    }
    if (e.key == ui::key::kSpace && e.control == w.Id("?LISTNOTES")) {
      TagNote();
      return ui::Level::kNotify;
    }
    return ui::Level::kBenign;
  }
  // A click in the notes list's tag column tags the note as "&Tag" does, once the list has taken
  // the row clicked.
  if (e.control == w.Id("?LISTNOTES") && e.IsClickInColumn(1) && w.IsEnabled(w.Id("?DASTAG"))) {
    w.Post(ui::EventKind::kAccepted, w.Id("?DASTAG"));
    return ui::Level::kBenign;
  }
  if (e.kind != ui::EventKind::kAccepted || e.control == 0) return ui::Level::kBenign;
  const int c = e.control;
  if (w.acceptAll) {
    // While OK accepts every field only the descriptions are left alone and nothing is looked up.
    return ui::Level::kBenign;
  }
  // A lookup button is finished here, but an accepted entry is answered kBenign so that the form
  // can still process the field.
  for (std::size_t i = 0; i < std::size(kLookups); ++i) {
    const auto kind = static_cast<Lookup>(i);
    if (c == w.Id(kLookups[i].entry)) {
      EntryAccepted(kind);
      return ui::Level::kBenign;
    }
    if (c == w.Id(kLookups[i].button)) {
      LookupButton(kind);
      return ui::Level::kNotify;
    }
  }
  for (std::size_t i = 0; i < std::size(kSendTo); ++i) {
    if (c == w.Id(kSendTo[i].button)) {
      SendTo(static_cast<int>(i));
      return ui::Level::kNotify;
    }
  }
  if (c == w.Id("?OK")) {
    // The wizard is only told of the press; the answer stays kBenign because saving belongs to the
    // form.
    wizard_.OkPressed();
    return ui::Level::kBenign;
  }
  if (c == w.Id("?ENTRYWIZARD")) {
    wizard_.SwitchChanged();
    return ui::Level::kNotify;
  }
  if (c == w.Id("?BACK")) {
    wizard_.Back();
    return ui::Level::kNotify;
  }
  if (c == w.Id("?NEXT")) {
    wizard_.Next();
    return ui::Level::kNotify;
  }
  if (c == w.Id("?LOOKUPCOSTCODE")) {
    CostCodeLookup();
    return ui::Level::kNotify;
  }
  if (c == w.Id("?EDITDESCRIPTIONSBUTTON")) {
    PriceLevels();
    return ui::Level::kNotify;
  }
  if (c == w.Id("?SERIALBUTTON")) {
    SerialHistory();
    return ui::Level::kNotify;
  }
  if (c == w.Id("?PRINTNOTES")) {
    PrintNotes();
    return ui::Level::kNotify;
  }
  if (c == w.Id("?DASTAG")) {
    TagNote();
    return ui::Level::kNotify;
  }
  if (c == w.Id("?DASTAGALL") || c == w.Id("?DASUNTAGALL")) {
    TagAllNotes(c == w.Id("?DASTAGALL"));
    return ui::Level::kNotify;
  }
  if (c == w.Id("?INSERTASSEMBLYITEM") || c == w.Id("?CHANGEASSEMBLYITEM")) {
    FillAncestors();
    return ui::Level::kBenign;  // the component list's own Add or Change follows
  }
  if (c == w.Id("?INSERTBUNDLEITEM")) {
    BundleAdd();
    return ui::Level::kNotify;
  }
  if (c == w.Id("?CHANGEBUNDLEITEM") || c == w.Id("?DELETEBUNDLEITEM")) {
    BundleChangeOrDelete(c == w.Id("?CHANGEBUNDLEITEM") ? ui::request::kChange : ui::request::kDelete);
    return ui::Level::kNotify;
  }
  if (c == w.Id("?INM:AssemblyType")) {
    AssemblyTypeChanged();
    return ui::Level::kBenign;  // the form lays the tab out
  }
  if (c == w.Id("?PRINT")) {
    PrintHistory();
    return ui::Level::kNotify;
  }
  if (c == w.Id("?PRINTBOM")) {
    PrintBillOfMaterials();
    return ui::Level::kNotify;
  }
  if (c == w.Id("?HELP")) {
    Help();
    return ui::Level::kBenign;  // the platform presses F1 with the topic set
  }
  return ui::Level::kBenign;
}

// --- entries validated through lookups ---

void ItemFormCommands::ShowDescription(Lookup kind) {
  ui::Window& w = form_.window();
  // Stays empty when the id is not found, which also clears the description of the previous value.
  std::string text;
  switch (kind) {
    case Lookup::kAccount:
    case Lookup::kIncomeAccount:
      text =
          domain::AccountDescription(kind == Lookup::kAccount ? INM.GLAccount.str() : INM.IncomeAccount.str())
              .value_or("");
      break;
    case Lookup::kLocation:
      text = core::Sub(domain::LocationDescription(INM.Location.str()).value_or(""), 1, 30);
      break;
    case Lookup::kArea:
      // The area is looked up under the item's location, so the same area id can have a different
      // description, or none, after the location changes.
      text = core::Sub(domain::AreaDescription(INM.Location.str(), INM.Bin.str()).value_or(""), 1, 40);
      break;
  }
  w.SetValue(w.Id(kLookups[static_cast<std::size_t>(kind)].description), text);
}

bool ItemFormCommands::Exists(Lookup kind, const std::string& value) {
  switch (kind) {
    case Lookup::kAccount:
    case Lookup::kIncomeAccount:
      return domain::AccountDescription(value).has_value();
    case Lookup::kLocation:
      return domain::LocationDescription(value).has_value();
    case Lookup::kArea:
      // This is looser than ShowDescription(), which also needs the location: an area known only
      // at another location is accepted here while its description can stay blank.
      return domain::AreaIdExists(value);  // the area id alone, at any location
  }
  return false;
}

// Calls the lookup of an entry from a value with request 4; on a choice the entry takes it.
bool ItemFormCommands::RunLookup(Lookup kind, const std::string& value) {
  // Both account kinds use this number and the same GLM buffer; they differ only in the item field
  // that takes the choice.
  int number = kAccountLookup;
  switch (kind) {
    case Lookup::kAccount:
    case Lookup::kIncomeAccount:
      plrdata::GLM.Account = value;
      break;
    case Lookup::kLocation:
      number = kLocationLookup;
      plrdata::INL.LocationID = value;
      break;
    case Lookup::kArea:
      number = kAreaLookup;
      // The area lookup gets two values: the item's location in JOBFIELD and the area id to start
      // from in INBN.
      plrdata::JOBFIELD = INM.Location;
      plrdata::INBN.BinID = value;
      break;
  }
  // Any response but completed leaves the item's field as it was, and the caller decides what
  // follows.
  if (form_.Run(number, ui::request::kSelect) != ui::response::kCompleted) return false;
  switch (kind) {
    case Lookup::kAccount:
      INM.GLAccount = plrdata::GLM.Account;
      break;
    case Lookup::kIncomeAccount:
      INM.IncomeAccount = plrdata::GLM.Account;
      break;
    case Lookup::kLocation:
      INM.Location = plrdata::INL.LocationID;
      break;
    case Lookup::kArea:
      INM.Bin = plrdata::INBN.BinID;
      break;
  }
  return true;
}

void ItemFormCommands::EntryAccepted(Lookup kind) {
  ui::Window& w = form_.window();
  const LookupControls& l = kLookups[static_cast<std::size_t>(kind)];
  const int entry = w.Id(l.entry);
  // Shown before the check, so an unknown id blanks the old description even if the user then
  // cancels the lookup.
  ShowDescription(kind);
  const std::string value = ui::ValueText(w.Value(entry));
  if (kind == Lookup::kArea) plrdata::JOBFIELD = INM.Location;
  // A blank entry passes without a check unless the control is required. A blank optional bin is
  // simply displayed, while a blank required account goes on to Exists() and, if that finds
  // nothing, to the lookup.
  if (!core::ClipView(value).empty() || w.Ctl(entry).required) {
    if (!Exists(kind, core::Clip(value))) {
      if (!RunLookup(kind, core::Clip(value))) {
        // A cancelled lookup puts the user back on the entry, so the unknown value is not passed
        // over silently.
        w.Select(entry);
        return;
      }
      ShowDescription(kind);
    }
  }
  w.Display();
}

void ItemFormCommands::LookupButton(Lookup kind) {
  ui::Window& w = form_.window();
  const LookupControls& l = kLookups[static_cast<std::size_t>(kind)];
  // Brings the item buffer up to date with the screen first; the area lookup takes its location
  // from INM.
  form_.Update();
  if (kind == Lookup::kArea) plrdata::JOBFIELD = INM.Location;
  const int entry = w.Id(l.entry);
  std::string value = core::Clip(ui::ValueText(w.Value(entry)));
  // An upper case entry holds what was typed in upper case, also when F2 takes it before it is left.
  if (w.Ctl(entry).upper && value != core::Upper(value)) {
    value = core::Upper(value);
    w.SetValue(entry, value);
  }
  if (RunLookup(kind, value)) {
    w.Display();
    // The entry's own accepting follows the lookup: its description is read again.
    w.Post(ui::EventKind::kAccepted, w.Id(l.entry));
  }
  w.Display();
}

// The code travels both ways through CODETYPEGROUPFIELD. No response is checked, so whatever the
// field holds after the lookup becomes the item's cost code.
void ItemFormCommands::CostCodeLookup() {
  form_.Update();
  plrdata::CODETYPEGROUPFIELD = INM.CostCode;
  siblings::CODETYPELOOKUP();
  INM.CostCode = plrdata::CODETYPEGROUPFIELD;
  form_.window().Display();
}

// --- lists ---

void ItemFormCommands::SendTo(int which) {
  ui::Window& w = form_.window();
  const SendToList& s = kSendTo[which];
  const int list = w.Id(s.list);
  // The control's list can be null or something other than a Browse; the cast then gives null and
  // the command does nothing.
  auto* browse = dynamic_cast<ui::Browse*>(w.Ctl(list).list);
  if (!browse || browse->RowCount() == 0) return;
  std::string order;
  // Joins the fields of the list's current order with commas and no spaces, such as "A,B" for two
  // fields, and gives an empty string when there are none.
  for (const std::string& f : browse->source().OrderFields()) order += (order.empty() ? "" : ",") + f;
  SendListContents(form_, list, browse, s.title + INM.ItemID.str() + ") " + INM.Description.str(), order,
                   s.folder);
}

void ItemFormCommands::PriceLevels() {
  form_.Update();
  // When the procedure is missing, nothing can have changed, so the list is not read again.
  if (!CallProcedure("BrowsePriceLevels")) return;
  ui::Window& w = form_.window();
  if (auto* prices = dynamic_cast<ui::Browse*>(w.Ctl("?LISTPRICELEVEL").list)) prices->ResetFromFile();
  form_.Reset(true);
}

void ItemFormCommands::SerialHistory() {
  form_.Update();
  CallProcedure("ViewSerialHistory");
  form_.Reset(true);
}

void ItemFormCommands::PrintNotes() {
  form_.Update();
  // The notes are picked by file name and item id, the same pair TagAllNotes() uses: the file in
  // JOBFIELD, the id in REPORTFILTER.
  plrdata::JOBFIELD = "INMaster";
  plrdata::REPORTFILTER = INM.ItemID.str();
  siblings::LIMITPRINTNOTES();
}

// Toggles the highlighted note: an id found in TAGQUE2 is taken out, otherwise it is added, so an
// id is not added twice from here.
void ItemFormCommands::TagNote() {
  ui::Window& w = form_.window();
  auto* notes = dynamic_cast<ui::Browse*>(w.Ctl("?LISTNOTES").list);
  if (!notes || notes->selected() == 0) return;
  const int row = notes->selected();
  // Loads the highlighted row into the record buffers; without it NOTE.RecordID could belong to
  // another note.
  notes->UpdateViewRecord();
  const auto id = static_cast<std::int32_t>(plrdata::NOTE.RecordID);
  auto& tags = plrdata::TAGQUE2;
  if (auto it = std::find(tags.begin(), tags.end(), id); it != tags.end()) {
    tags.erase(it);
  } else {
    tags.push_back(id);
  }
  // Only this row is drawn again, and it is then selected again so that the highlight stays on the
  // note just tagged.
  notes->RefreshRow(row);
  notes->SelectRow(row);
  w.Touch();
}

void ItemFormCommands::TagAllNotes(bool tag) {
  ui::Window& w = form_.window();
  auto& tags = plrdata::TAGQUE2;
  // Clears the whole queue, not just this item's tags. Tagging all therefore starts from nothing
  // and cannot create duplicates, but tags set for other records are dropped too.
  tags.clear();
  if (tag) {
    plrdata::NOTESRecord note;
    // Reads through its own record and file manager, so the NOTE buffer used by the list is not
    // moved.
    data::FileManager notes(plrdata::NOTESSchema(), note);
    note.Filename = "INMaster";
    note.EntityID = INM.ItemID;  // notes are kept under the whole id
    // The first two key fields, file name and item id, are held fixed, so the loop ends after this
    // item's last note.
    notes.SetPrefix("KeyEntityID", 2);
    while (notes.TryNext() == data::Status::kOk) tags.push_back(static_cast<std::int32_t>(note.RecordID));
  }
  if (auto* list = dynamic_cast<ui::Browse*>(w.Ctl("?LISTNOTES").list)) {
    // The highlight is kept by row number across the reset; zero means no row was selected.
    const int row = list->selected();
    list->ResetFromView();
    if (row > 0) list->SelectRow(row);
  }
  w.Touch();
}

// --- bundles ---

void ItemFormCommands::FillAncestors() {
  // Puts the item id as it stands on the screen into INM before it is used, which matters for a
  // new item.
  form_.Update();
  FillBundleAncestors(INM.ItemID.str());
}

void ItemFormCommands::BuildTree() {
  plrdata::GLOBALREPORTLIMIT = 0;
  // Must run before the lines below: they show BundleTotal and the tree as this explosion leaves
  // them.
  BuildSourceQ();
  ui::Window& w = form_.window();
  // Find gives zero when the window has no such control, and the total is then skipped.
  if (const int total = w.Find("?LOC:BundleTotal")) w.SetValue(total, BundleTotal.value());
  if (tree_) tree_->Highlight(1);
}

bool ItemFormCommands::AssemblyTypeChanged() {
  if (INM.AssemblyType != "B") return false;
  BuildTree();
  return true;
}

void ItemFormCommands::BundleAdd() {
  // The ancestors have to be in place before the component form opens, as that form runs against
  // the queue filled here.
  FillAncestors();
  if (form_.Run(kComponentForm, ui::request::kInsert) != ui::response::kCompleted) return;
  // The component form leaves its record in INA; the id is copied out before the rebuild so that
  // it does not depend on that buffer afterwards.
  const std::string added = plrdata::INA.MemberItemID.str();
  BuildTree();
  // The parentheses keep a short id from matching a longer one: "(A1)" is not part of "(A10)".
  tree_->HighlightText("(" + added + ")");
  form_.Reset(true);
}

// Works on direct components of the form's item only. If the item holds Y and Y holds Z, a
// highlight on Z leads to the row of Y, since Z belongs to Y's own bundle.
void ItemFormCommands::BundleChangeOrDelete(int request) {
  SourceQRow* row = tree_ ? tree_->Highlighted() : nullptr;
  if (!row) return;
  // The top-level component that holds the highlighted row, by its own component row.
  const int top = TopLevelRowOf(row->SQRecordID);
  if (top < 0) return;
  // This reference points into SourceQ.Rows, which BuildTree() fills anew, so it must not be used
  // after a rebuild.
  const SourceQRow& component = SourceQ.Rows[static_cast<std::size_t>(top)];
  plrdata::INA = {};
  plrdata::INA.RecordID = component.ComponentRow();
  // The row is read from the file by its record id instead of being taken from the tree, and must
  // still belong to this item.
  if (Access.INASMBLY.TryFetch("KeyRecordID") != data::Status::kOk || plrdata::INA.ItemID != INM.ItemID) {
    // The row is gone (another user, or the tree is older than the file): the tree shows the file again.
    BuildTree();
    form_.Reset(true);
    return;
  }
  // Only answer 1, Yes, goes on. The deletion itself is done by the component form, which is run
  // with the delete request.
  if (request == ui::request::kDelete &&
      ui::Message("Are you sure you want to delete the highlighted record?", "Confirm Delete",
                  ui::MessageIcon::kQuestion, "&Yes|&No", 2) != 1) {
    return;
  }
  FillAncestors();
  if (form_.Run(kComponentForm, request) != ui::response::kCompleted) return;
  const std::string changed = plrdata::INA.MemberItemID.str();
  BuildTree();
  // After a delete there is no row to return to, so the highlight stays on the first row, where
  // BuildTree() put it.
  if (request == ui::request::kChange) tree_->HighlightText("(" + changed + ")");
  form_.Reset(true);
}

// --- prints ---

void ItemFormCommands::PrintHistory() {
  form_.Update();
  // Copied because the report may load other items into INM while the limits still need this id.
  const std::string id = INM.ItemID.str();
  const int answer =
      ui::Message("Please indicate whether you wish to print a History Report for Item|" + id +
                      " now, or select from a list of History Report limits.",
                  "Select a Printing Procedure", ui::MessageIcon::kQuestion, "&Print Now|&View Limits");
  if (answer != 1 && answer != 2) return;
  const char* procedure = answer == 1 ? "PrintINHistory" : "BrowseINHistoryLimits";
  // Checked before anything is saved or printed, so a missing procedure ends in a message and not
  // in a silent return.
  if (!FindProcedure(procedure)) {
    NotAvailable(answer == 1 ? "The Inventory History report"
                             : "The list of Inventory History report limits");
    return;
  }
  // Made after form_.Update(), so the copy includes edits the user has not saved yet.
  KeptBuffers kept;
  if (answer == 2) {
    CallProcedure(procedure);
  } else {
    PrintThroughLimits(procedure, [&](plrdata::POLIMITSRecord& pol) {
      pol.Report = "IN History List";
      pol.ReportTitle = "History List From Item Entry";
      pol.SelectedPONumbers = 1;
      // The range fields carry item ids here, and equal ends limit the report to this one item.
      pol.POFrom = id;
      pol.POTo = id;
      pol.SortDetail = "I";
      pol.FullyReconciled = 1;
      pol.SelectedJobs = 1;
      pol.SelectedEquipment = 1;
      pol.SelectedRef = 1;
      pol.PartiallyReconciled = 1;
      pol.ColorBars = 1;
      pol.Orientation = "P";
    });
  }
  // Has to come before Display and Reset, which would otherwise show the record the report left in
  // the buffers.
  kept.Restore();
  form_.window().Display();
  form_.Reset(true);
}

void ItemFormCommands::PrintBillOfMaterials() {
  form_.Update();
  const int answer = ui::Message(
      "Please indicate whether you wish to print the report fully expanded, |fully contracted, or acccording "
      "to "
      "the list box above.",
      "Select a Printing Format", ui::MessageIcon::kQuestion, "&Expanded|&Contracted|&List Box|Cancel");
  // The fourth button is Cancel; it and any answer outside 1 to 3 print nothing.
  if (answer < 1 || answer > 3) return;
  if (!FindProcedure("PrintBillOfMaterials")) {
    NotAvailable("The Bill of Materials report");
    return;
  }
  const std::string id = INM.ItemID.str();
  KeptBuffers kept;
  PrintThroughLimits("PrintBillOfMaterials", [&](plrdata::POLIMITSRecord& pol) {
    pol.Report = "IN Bill of Materials";
    // The title is all that separates List Box from Contracted in this limits row: answer 3 gets
    // the title ending in 2, while answers 1 and 2 share the other.
    pol.ReportTitle =
        answer == 3 ? "Bill of Materials from Item Entry 2" : "Bill of Materials from Item Entry";
    pol.Sequence = "2";
    pol.SelectedPONumbers = 1;
    pol.POFrom = id;
    pol.POTo = id;
    pol.Orientation = "L";
    pol.SortDetail = "B";
    // Set for Expanded alone; for answers 2 and 3 the field is left as the limit set supplied it.
    if (answer == 1) pol.FullyReconciled = 1;
  });
  kept.Restore();
  // The report may have rebuilt the bundle queues: the tree shows them as they are now.
  ui::Window& w = form_.window();
  // Takes the total as it stands and only refreshes the tree, without running the explosion again
  // as BuildTree() would.
  if (const int total = w.Find("?LOC:BundleTotal")) w.SetValue(total, BundleTotal.value());
  if (tree_) tree_->Refresh();
  w.Display();
  form_.Reset(true);
}

void ItemFormCommands::Help() {
  ui::Window& w = form_.window();
  // The sheet gives the number of its selected tab, so each tab's control id is turned into its
  // number before comparing. A tab whose help entry is null matches but leaves the earlier topic
  // in place.
  const int selected = w.Ctl("?Sheet").selected;
  for (std::size_t i = 0; i < std::size(kTabs); ++i) {
    if (w.TabNumber(w.Id(kTabs[i])) == selected && kTabHelp[i]) {
      form_.SetHelpTopic(kTabHelp[i]);
      w.helpTopic = kTabHelp[i];
    }
  }
}

}  // namespace plr::in
