// UpdateINMaster: opening the item form, its tabs, its controls and the photograph.
#include "plrin/items/item_form.h"

#include <cstdint>
#include <fstream>
#include <iterator>

#include "platform/core/text.h"
#include "platform/data/transaction.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_resizer.h"
#include "plrin/domain/items/item_rules.h"
#include "plrin/domain/items/item_save.h"
#include "plrin/domain/items/lookups.h"
#include "plrin/frame/edit_context_menu.h"
#include "plrin/frame/field_navigator.h"
#include "plrin/items/frame_services.h"
#include "plrin/items/items.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in {
namespace detail {
namespace {

using plrdata::Access;
using plrdata::INM;

// The order is a contract: position n answers to character n of the user's tab rights and to sheet
// tab n + 1, and the tab numbers in PressAddOfCurrentTab count the same way.
constexpr const char* kTabs[] = {"?Tab:General", "?Tab:Pricing", "?Tab:Conversions", "?Tab:Vendors",
                                 "?Tab:Stock",   "?Tab:Notes",   "?Tab:Photograph",  "?Tab:Assembly"};
constexpr ui::KeyCode kAltI = ui::kAltMod | 'I';
// The largest picture the form reads into its private copy.
constexpr std::uintmax_t kMaxPictureBytes = 64u << 20;

// Controls whose value the history key (Ctrl+') recalls from the item saved last.
constexpr const char* kHistoryControls[] = {"?INM:ItemID",
                                            "?INM:UPC",
                                            "?INM:Description",
                                            "?INM:Category",
                                            "?INM:GLAccount",
                                            "?INM:IncomeAccount",
                                            "?INM:Active",
                                            "?INM:Taxable",
                                            "?INM:Exempt",
                                            "?INM:Labor",
                                            "?INM:Unit",
                                            "?INM:Unit:2",
                                            "?INM:Weight",
                                            "?INM:DefaultQuantityAR",
                                            "?INM:OnOrder",
                                            "?INM:ReOrderLevel",
                                            "?INM:Location",
                                            "?INM:Bin",
                                            "?INM:LastCost",
                                            "?INM:LastCost:2",
                                            "?INM:AverageCost",
                                            "?INM:AverageCost:2",
                                            "?INM:StandardCost",
                                            "?INM:Serialized",
                                            "?INM:CostCode",
                                            "?INM:OnHand",
                                            "?INM:Committed",
                                            "?INM:POSScreenMsg",
                                            "?INM:POSPrintMsg",
                                            "?INM:DefaultPurchasePrice",
                                            "?INM:UD1",
                                            "?INM:UD2",
                                            "?INM:UD3",
                                            "?INM:UD4",
                                            "?INM:UD5",
                                            "?INM:UD6",
                                            "?INM:UD7",
                                            "?INM:UD8",
                                            "?INM:UD9",
                                            "?INM:UD10",
                                            "?INM:UD11",
                                            "?INM:UD12",
                                            "?INM:UD13",
                                            "?INM:UD14",
                                            "?INM:UD15",
                                            "?INM:AssemblyType",
                                            "?INM:DistributeComponents"};

// The text fields whose case the user chooses (kept by field name with GETCASE).
std::vector<std::string> CaseFields() {
  // The names are written without the leading question mark, which ApplyTextCases adds to find the
  // control; "INM:UD3" belongs to "?INM:UD3".
  std::vector<std::string> fields = {"INM:Description", "INM:Category"};
  for (int n = 1; n <= 15; ++n) fields.push_back("INM:UD" + std::to_string(n));
  return fields;
}

// Answers the bytes of a picture file, or nothing when the name is no regular file, the file is
// too large or unreadable, or its content is not an image. The content decides, not the extension.
std::optional<std::string> ReadPictureFile(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path path(name);
  // The error_code forms keep a bad path or a vanished file from throwing; both simply end in no
  // picture.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(path, ec);
  // Tested before anything is read, so an oversized file never gets into memory. A file of exactly
  // 64 MiB is still accepted.
  if (ec || size > kMaxPictureBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!ProbeImageBytes(bytes).IsImage()) return std::nullopt;
  return bytes;
}

}  // namespace

// Opens the form in a fixed order: the stored item and the rights are checked before a window
// exists, then the window is opened, and only then are the controls set up from the record. A
// refusal sets the cancelled response and answers kFatal.
ui::Level ItemFormWindow::Init() {
  if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
  const int req = request();
  // A change, delete or view needs a stored item in the buffer: without one the form does not open.
  if (req == ui::request::kChange || req == ui::request::kDelete || req == ui::request::kView) {
    plrdata::INMASTERRecord stored;
    // The check reads into a record of its own, so it does not overwrite the INM buffer that the
    // form is about to edit.
    data::FileManager items(plrdata::INMASTERSchema(), stored);
    stored.ItemID = INM.ItemID;
    if (INM.ItemID.IsBlank() || items.TryFetch("KeyItemID") != data::Status::kOk) {
      SetResponse(ui::response::kCancelled);
      return ui::Level::kFatal;
    }
  }
  // The form decides the user's rights itself, from the user's record as it is stored now.
  rights_ = ReadItemRights(false);
  // Viewing is not in this test, so a user without change rights can still look at an item.
  if ((req == ui::request::kInsert || req == ui::request::kChange || req == ui::request::kDelete) &&
      !rights_.MayChange()) {
    SetResponse(ui::response::kCancelled);
    return ui::Level::kFatal;
  }
  // PrimeFields takes the costing method and the inventory account from here, so this has to run
  // before a new record is primed.
  ReadSystemRecord();
  navigator_ = std::make_unique<FieldNavigator>(*this);
  navigator_->Init();
  SetPrimary(record_);
  if (OpenWindow("UpdateINMaster") != ui::Level::kBenign) return ui::Level::kFatal;
  ui::Window& w = window();
  for (const char* c : kHistoryControls) {
    // Find answers 0 for a control that is not on the window, and such a name is passed over.
    if (int id = w.Find(c)) AddHistoryField(id);
  }
  for (const char* t : kTabs) {
    std::string caption = w.Ctl(t).text;
    // Removes the first ampersand, the shortcut mark, so a caption such as "&Stock" is kept as
    // "Stock". The titles are gathered in the order of kTabs.
    if (auto amp = caption.find('&'); amp != std::string::npos) caption.erase(amp, 1);
    tabTitles_.push_back(caption);
  }
  // The lists' rows hang on the item ID, so it can be typed only while the item is being added.
  if (req == ui::request::kChange) w.Disable(Id("?INM:ItemID"));
  // Stored items with a blank type are treated as "N"; a new item is left to PrimeFields.
  if (INM.AssemblyType.IsBlank() && req != ui::request::kInsert) INM.AssemblyType = "N";
  if (req == ui::request::kChange) FillDescriptions();
  ReadPrompts();
  // Has to come before the user can touch the price lists, since it records the prices as they
  // stand on opening. The item ID kept next tells which item they belong to.
  TakeSnapshots();
  snapshotItem_ = INM.ItemID.str();
  SetUpLists();
  SetUpListHelpers();
  SetUpCategory();
  ShowExemptState();
  ShowSerialState();
  ShowCostEditors();
  ShowPromptEditors();
  LayOutAssemblyTab();
  SetResizeStrategies();
  ApplyTextCases();
  ApplyTabRights();
  SetTitle();
  LoadPhoto();
  // The queue is shared by the thread, so it is emptied on opening and again in Kill; rows left by
  // another window must not show up here.
  plrdata::TAGQUE2.clear();
  navigator_->ExcludeControl(Id("?OK"));
  navigator_->SetAlerts(0);
  w.Display();
  return ui::Level::kBenign;
}

ui::Level ItemFormWindow::Kill() {
  // Read before the base class closes the form, so that the answer does not depend on what closing
  // does to the request.
  const bool adding = Adding();
  const ui::Level l = WindowManager::Kill();
  // A new item that was not saved takes the rows its lists wrote with it.
  if (adding && response() != ui::response::kCompleted && !created_.Empty()) RemoveCreatedRows();
  plrdata::TAGQUE2.clear();
  photoTemp_.Clear();
  return l;
}

// Ties the controls to the record buffers and to members of this form by address. Code that
// changes one of these variables therefore changes what the window shows at its next display, and
// the bound members must live as long as the window.
void ItemFormWindow::BindControls() {
  ui::Window& w = window();
  BindRecordFields(w, plrdata::INMASTERSchema(), &INM);
  BindRecordFields(w, plrdata::USERDEFSchema(), &plrdata::USD);
  w.Bind("LOC:TabTitle", ui::BindVar(tabTitle_));
  w.Bind("LOC:QuantityAvailable", ui::BindVar(quantityAvailable_));
  w.Bind("LOC:AccountDescription", ui::BindVar(accountDescription_));
  w.Bind("LOC:IncomeAccountDescription", ui::BindVar(incomeAccountDescription_));
  w.Bind("LOC:DefaultLocDescription", ui::BindVar(locationDescription_));
  w.Bind("LOC:DefaultBinDescription", ui::BindVar(binDescription_));
  w.Bind("LOC:EditLastCost", ui::BindVar(editLastCost_));
  w.Bind("LOC:EditAverageCost", ui::BindVar(editAverageCost_));
  w.Bind("LOC:EditPrompts", ui::BindVar(editPrompts_));
  w.Bind("LOC:EntryWizard", ui::BindVar(entryWizard_));
  w.Bind("LOC:PhotoFile", ui::BindVar(photoFile_));
  w.Bind("LOC:BundleTotal", ui::BindVar(bundleTotal_));
  // Worked out here so the first display already has a figure; Reset keeps it current afterwards.
  quantityAvailable_ = ItemAvailable(INM);
}

void ItemFormWindow::PrimeFields() {
  INM.DefaultPickMethod = "FIFO";
  INM.Active = 1;
  INM.AssemblyType = "N";
  // Replaces the "FIFO" set above with the method that follows from the system's costing method,
  // which is empty when ReadSystemRecord found no row.
  INM.DefaultPickMethod = PickMethod(false, costingMethod_);
  INM.GLAccount = inventoryAccount_;
}

void ItemFormWindow::ReadSystemRecord() {
  // The costing method decides the pick method of every save, whatever the request.
  plrdata::SYSTEMSRecord system;
  data::FileManager systems(plrdata::SYSTEMSSchema(), system);
  // The first row in file order is taken as the system record. Without one, the costing method and
  // the account keep the values they had.
  systems.SetFileOrder();
  if (systems.TryNext() == data::Status::kOk) {
    costingMethod_ = system.CostingMethod.str();
    inventoryAccount_ = system.InventoryAccount.str();
  }
  plrdata::SYS = system;
}

// Fetches the captions of the user-defined fields, and creates the row the first time it is
// missing. It works on the shared USERDEF manager because the window's prompt controls are bound
// to its USD buffer.
void ItemFormWindow::ReadPrompts() {
  auto& prompts = Access.USERDEF;
  plrdata::USD.File = "INMaster";
  const data::Status s = prompts.TryFetch("KeyFile");
  if (s == data::Status::kOk) return;
  // Only a clear "not found" may lead to an insert; after another error the row may well exist, so
  // the buffer is emptied and the form goes on without captions.
  if (s != data::Status::kNotFound) {
    bridge::ShowLastFileError("Getting UserDef.");
    prompts.Clear();
    return;
  }
  if (prompts.TryPrimeRecord() != data::Status::kOk) {
    ui::Message("Error Priming UserDef", "", ui::MessageIcon::kNone);
  }
  // Set again so that the new row carries its key whatever priming did to the buffer.
  plrdata::USD.File = "INMaster";
  if (prompts.TryInsert() != data::Status::kOk) {
    ui::Message("Error Adding UserDef", "", ui::MessageIcon::kNone);
    prompts.Clear();
  }
}

void ItemFormWindow::TakeSnapshots() {
  salesSnapshot_ = domain::StoredSalesPrices(INM.ItemID.str());
  vendorSnapshot_ = domain::StoredVendorPrices(INM.ItemID.str());
}

// Hides the tabs whose character in the rights text is '0'. Tabs beyond the end of the text stay
// visible: "011" hides General, leaves the other seven and makes Pricing the opening tab. An empty
// text hides nothing.
void ItemFormWindow::ApplyTabRights() {
  ui::Window& w = window();
  const std::string& rights = rights_.tabRights;
  for (std::size_t n = 0; n < std::size(kTabs); ++n) {
    if (n < rights.size() && rights[n] == '0') w.Hide(Id(kTabs[n]));
  }
  // The first tab the user may see is the one shown.
  const int sheet = Id("?Sheet");
  for (std::size_t n = 0; n < std::size(kTabs); ++n) {
    if (!w.Ctl(kTabs[n]).hidden) {
      // Sheet tabs are numbered from 1, hence the added one. When every tab is hidden the loop
      // ends without choosing any.
      w.ChooseTab(sheet, static_cast<int>(n) + 1);
      break;
    }
  }
}

void ItemFormWindow::SetTitle() {
  std::string title;
  switch (request()) {
    case ui::request::kView:
      title = "Viewing an Item";
      break;
    case ui::request::kInsert:
      title = "Adding an Item";
      break;
    case ui::request::kChange:
      title = "Changing an Item";
      break;
    default:
      break;
  }
  // A new item has no description yet, so it gets "Adding an Item  (New)"; a change gives, say,
  // "Changing an Item  (Steel bolt)".
  if (request() == ui::request::kInsert) {
    title += "  (New)";
  } else if (request() == ui::request::kChange || request() == ui::request::kDelete) {
    title += "  (" + INM.Description.str() + ")";
  }
  window().title = title;
}

// Looks up the texts shown beside the codes. A code without a record gives an empty text, and the
// bin is looked up together with its location because the area lookup takes both.
void ItemFormWindow::FillDescriptions() {
  accountDescription_ = domain::AccountDescription(INM.GLAccount.str()).value_or("");
  incomeAccountDescription_ = domain::AccountDescription(INM.IncomeAccount.str()).value_or("");
  locationDescription_ = core::Sub(domain::LocationDescription(INM.Location.str()).value_or(""), 1, 30);
  binDescription_ = core::Sub(domain::AreaDescription(INM.Location.str(), INM.Bin.str()).value_or(""), 1, 40);
}

void ItemFormWindow::ShowExemptState() {
  ui::Window& w = window();
  if (INM.Exempt != 0) {
    w.Unhide(Id("?INM:Labor"));
    w.Disable(Id("?QUANTITYGROUP"));
    w.Disable(Id("?QUANTITYGROUP2"));
  } else {
    // This changes the record, not just the display: Labor can only be set on an exempt item, so
    // it is cleared when Exempt is off and its check box disappears.
    INM.Labor = 0;
    w.Hide(Id("?INM:Labor"));
    w.Enable(Id("?QUANTITYGROUP"));
    w.Enable(Id("?QUANTITYGROUP2"));
  }
}

void ItemFormWindow::ShowSerialState() {
  ui::Window& w = window();
  if (INM.Serialized != 0) {
    w.Unhide(Id("?SERIALBUTTON"));
  } else {
    w.Hide(Id("?SERIALBUTTON"));
  }
}

void ItemFormWindow::ShowCostEditors() {
  ui::Window& w = window();
  // Each cost has two controls for one value, a display and an entry, and exactly one of them is
  // visible at a time.
  auto show = [&](bool edit, const char* display, const char* entry) {
    if (edit) {
      w.Hide(Id(display));
      w.Unhide(Id(entry));
    } else {
      w.Unhide(Id(display));
      w.Hide(Id(entry));
    }
  };
  show(editLastCost_ != 0, "?INM:LastCost", "?INM:LastCost:2");
  show(editAverageCost_ != 0, "?INM:AverageCost", "?INM:AverageCost:2");
}

void ItemFormWindow::ShowPromptEditors() {
  ui::Window& w = window();
  for (int n = 1; n <= 15; ++n) {
    const std::string entry = "?USD:U" + std::to_string(n);
    // The pairing is the reverse of the cost fields: here the plain name is the entry and ":2" is
    // the display.
    const std::string display = entry + ":2";
    if (editPrompts_) {
      w.Hide(Id(display));
      w.Unhide(Id(entry));
    } else {
      w.Unhide(Id(display));
      w.Hide(Id(entry));
    }
  }
}

// Shows the assembly controls for type "A", the bundle controls for "B" and neither for "N" or
// blank. Any other type leaves the controls as they were. PressAddOfCurrentTab relies on this
// visibility to pick its button.
void ItemFormWindow::LayOutAssemblyTab() {
  ui::Window& w = window();
  const char* assembly[] = {"?LISTASSEMBLYITEMS", "?INSERTASSEMBLYITEM", "?CHANGEASSEMBLYITEM",
                            "?DELETEASSEMBLYITEM"};
  const char* bundle[] = {"?LISTBUNDLEITEMS",   "?INSERTBUNDLEITEM", "?CHANGEBUNDLEITEM", "?DELETEBUNDLEITEM",
                          "?BUNDLETOTALPROMPT", "?LOC:BundleTotal",  "?SPACEBARPROMPT",   "?PRINTBOM"};
  auto show = [&](const auto& ids, bool visible) {
    for (const char* id : ids) visible ? w.Unhide(Id(id)) : w.Hide(Id(id));
  };
  const std::string type = INM.AssemblyType.str();
  if (type == "N" || type.empty()) {
    show(assembly, false);
    show(bundle, false);
  } else if (type == "A") {
    show(assembly, true);
    show(bundle, false);
  } else if (type == "B") {
    // The bundle tree is built by the bundle explosion; until it is, the tree is shown empty.
    show(assembly, false);
    show(bundle, true);
  }
}

// The window grows its sheet and the lists on it. The general, user-defined and notes groups, the tab
// title, the assembly type and the POS messages keep their size at the top left (the price and notes
// lists above them grow only in width); the photograph's file name, the in-stock legend and the bundle
// total and space bar prompts keep their size at the bottom left; the photograph's frame keeps its
// width; the picture is fitted by the form itself.
void ItemFormWindow::SetResizeStrategies() {
  using R = ui::WindowResizer;
  R* resizer = this->resizer();
  // A window without a resizer needs no strategies.
  if (resizer == nullptr) return;
  for (const char* c :
       {"?TABTITLEPANEL", "?QUANTITYGROUP", "?QUANTITYGROUP2", "?USERDEFINEDGROUP", "?INM:AssemblyType",
        "?POSSCREENPROMPT", "?INM:POSScreenMsg", "?POSPRINTPROMPT", "?INM:POSPrintMsg"}) {
    resizer->SetStrategy(Id(c), R::kFixed);
  }
  for (const char* c : {"?LISTPRICELEVEL", "?NOTESGROUP"}) resizer->SetStrategy(Id(c), R::kGrowWidth);
  for (const char* c : {"?PHOTOFILEPROMPT", "?PHOTOFILE", "?LOOKUPFILE", "?STOCKLEGEND", "?BUNDLETOTALPROMPT",
                        "?LOC:BundleTotal", "?SPACEBARPROMPT"}) {
    resizer->SetStrategy(Id(c), R::kMoveDown);
  }
  resizer->SetStrategy(Id("?MAXPHOTODIMENSIONBOX"), R::kGrowHeight);
  // ShowPhoto places the picture and gives the region the same rectangle; a resizer moving either
  // one would pull them apart.
  for (const char* c : {"?IMAGE1", "?IMAGEREGION"}) resizer->SetStrategy(Id(c), R::kLeftOut);
}

// The text fields take their stored case; Ctrl+click offers the case menu, a new choice is kept
// for every item form.
void ItemFormWindow::ApplyTextCases() {
  for (const auto& field : CaseFields()) textCase_.Add(window().Find("?" + field), field);
}

// Lets one key press stand for the add button of the tab in front. It posts an accepted event
// instead of doing the work, so the key takes the same path as a click. Tabs without an add button
// ignore it.
void ItemFormWindow::PressAddOfCurrentTab() {
  ui::Window& w = window();
  const int sheet = Id("?Sheet");
  const int tab = w.Ctl(sheet).selected;
  const char* add = nullptr;
  switch (tab) {
    case 2:
      add = "?INSERTPRICELEVEL";
      break;
    case 3:
      add = "?INSERTCONVERSION";
      break;
    case 4:
      add = "?INSERTVENDORPRICE";
      break;
    case 6:
      add = "?INSERTNOTE";
      break;
    case 8:
      // Tab 8 holds two sets of controls, so the visible button decides; for type "N" neither is
      // visible and nothing happens.
      add = w.IsVisible(Id("?INSERTASSEMBLYITEM")) ? "?INSERTASSEMBLYITEM"
            : w.IsVisible(Id("?INSERTBUNDLEITEM")) ? "?INSERTBUNDLEITEM"
                                                   : nullptr;
      break;
    default:
      break;
  }
  if (!add) return;
  const int id = Id(add);
  // A hidden or disabled button must not be reachable through the keyboard either.
  if (w.IsVisible(id) && w.IsEnabled(id)) w.Post(ui::EventKind::kAccepted, id);
}

ui::Level ItemFormWindow::TakeEvent() {
  const ui::Event& e = event();
  // The menu is opened only for a right click, as the last condition. An answer of 0 ends the
  // event here; any other lets the base class have it.
  if (e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kMouseRight && EditContextMenu(*this) == 0) {
    return ui::Level::kBenign;
  }
  // Keys pressed on a list go on to the base class. An event without a control has number 0, and
  // control 1 is then looked at instead.
  if (e.kind == ui::EventKind::kAlertKey && (e.key == kAltI || e.key == ui::key::kInsert) &&
      !window().Ctl(e.control == 0 ? 1 : e.control).list) {
    PressAddOfCurrentTab();
    return ui::Level::kBenign;
  }
  return WindowManager::TakeEvent();
}

ui::Level ItemFormWindow::TakeWindowEvent() {
  // The base class handles the event first, so the photograph is measured against the window
  // afterwards. The refit uses the private copy and does not read the named file again.
  const ui::Level level = WindowManager::TakeWindowEvent();
  // The photograph is fitted anew to the window's new size.
  if (event().kind == ui::EventKind::kSized && !window().Ctl("?IMAGE1").hidden) ShowPhoto(false);
  return level;
}

ui::Level ItemFormWindow::TakeAccepted() {
  const int c = event().control;
  ui::Window& w = window();
  // While OK accepts every field, the controls only store their values.
  if (w.acceptAll) return WindowManager::TakeAccepted();
  if (c == Id("?INM:Exempt")) {
    ShowExemptState();
  } else if (c == Id("?INM:Serialized")) {
    ShowSerialState();
  } else if (c == Id("?EDITLASTCOST") || c == Id("?EDITAVERAGECOST")) {
    ShowCostEditors();
    if (c == Id("?EDITLASTCOST") && editLastCost_) w.Select(Id("?INM:LastCost:2"));
    if (c == Id("?EDITAVERAGECOST") && editAverageCost_) w.Select(Id("?INM:AverageCost:2"));
  } else if (c == Id("?EDITUSERDEFINED")) {
    ShowPromptEditors();
    w.Select(Id(editPrompts_ ? "?USD:U1" : "?INM:UD1"));
  } else if (c == Id("?INM:AssemblyType")) {
    // The component rows are read anew before the tab is laid out, so the list does not appear
    // with old contents.
    if (INM.AssemblyType == "A" && components_.browse) components_.browse->ResetFromFile();
    LayOutAssemblyTab();
  } else if (c == Id("?INM:ItemID") && Adding()) {
    // The lists may already have written rows under the earlier ID of a new item; they have to
    // follow the ID or they would be left behind.
    RekeyCreatedRows();
  } else if (c == Id("?PHOTOFILE")) {
    photoChanged_ = true;
    ShowPhoto(true);
  } else if (c == Id("?LOOKUPFILE")) {
    ChoosePhotoFile();
  } else if (c == Id("?IMAGEREGION")) {
    OpenPhoto();
  }
  return WindowManager::TakeAccepted();
}

void ItemFormWindow::Reset(bool force) {
  // The window is tested first because a reset can come before it is open. While OK accepts the
  // fields nothing is refreshed.
  if (HasWindow() && window().acceptAll) return;
  // Comes before the base class's reset so that the refresh works with the new quantity.
  quantityAvailable_ = ItemAvailable(INM);
  WindowManager::Reset(force);
}

// --- photograph ---

void ItemFormWindow::LoadPhoto() {
  const StoredPhoto photo = ReadItemPhoto(INM.ItemID.str());
  if (!photo.found) {
    photoChanged_ = true;
    photoFile_.clear();
    HidePhoto();
    return;
  }
  photoFile_ = photo.fileName;
  // When the stored picture could be copied, that copy is shown; with no content or a failed
  // write, the file named in the entry is tried instead.
  ShowPhoto(!(photo.content && photoTemp_.Write(*photo.content)));
}

// Takes the picture off the form but leaves the file name alone. With the private copy cleared,
// OpenPhoto has nothing to open.
void ItemFormWindow::HidePhoto() {
  ui::Window& w = window();
  w.Hide(Id("?IMAGE1"));
  w.Ctl("?IMAGE1").icon.clear();
  w.Ctl("?IMAGEREGION").tip.clear();
  w.Ctl("?IMAGEREGION").cursor.clear();
  photoTemp_.Clear();
}

// Shows the photograph: from the file named in the file name entry (through a private copy of it), or
// from the private copy already made of the stored picture. A name that is not a picture shows the
// no-photo picture; a blank name shows none.
void ItemFormWindow::ShowPhoto(bool fromFile) {
  ui::Window& w = window();
  if (fromFile) {
    // The old copy goes first, so a name that cannot be read ends in the no-photo picture and not
    // in the previous photograph.
    photoTemp_.Clear();
    if (core::ClipView(photoFile_).empty()) {
      HidePhoto();
      return;
    }
    if (auto bytes = ReadPictureFile(core::Clip(photoFile_))) photoTemp_.Write(*bytes);
  }
  ui::Control& image = w.Ctl("?IMAGE1");
  const int maxHeight = w.at.height - 80;
  // The size of the no-photo picture, and the largest a photograph may take; smaller photographs
  // are not enlarged.
  PictureSize size{410, maxHeight};
  if (!photoTemp_.Empty()) {
    const ImageInfo info = ProbeImage(photoTemp_.path());
    size = PixelsToUnits(info.width, info.height);
    // Scaled in a wide type: the products of a large picture's sides and the box do not fit an int.
    if (size.height > maxHeight && size.height > 0) {
      // The width needs the old height, so it is worked out before the height is replaced.
      size.width = static_cast<int>(std::int64_t{size.width} * maxHeight / size.height);
      size.height = maxHeight;
    }
    if (size.width > 410 && size.width > 0) {
      size.height = static_cast<int>(std::int64_t{size.height} * 410 / size.width);
      size.width = 410;
    }
    image.icon = photoTemp_.path().string();
  } else {
    image.icon = kNoPhoto;
  }
  // Centred in the photograph's frame (in the middle of the window as designed; the frame keeps its
  // width and place when the window grows).
  const ui::Rect& frame = w.Ctl("?MAXPHOTODIMENSIONBOX").at;
  const int x = frame.x + (frame.width - size.width) / 2;
  // The vertical centre follows the window's height: for the 125 high picture above, 125 + 31 - 62
  // gives y 94.
  const int y = maxHeight / 2 + 31 - size.height / 2;
  image.at = {x, y, size.width, size.height};
  // The region takes the picture's rectangle, so only a click on the picture itself opens it.
  w.Ctl("?IMAGEREGION").at = image.at;
  w.Ctl("?IMAGEREGION").tip = "Open image using default viewer";
  w.Ctl("?IMAGEREGION").cursor = photoTemp_.Empty() ? std::string() : std::string("~hand2.cur");
  w.Unhide(Id("?IMAGE1"));
}

void ItemFormWindow::ChoosePhotoFile() {
  ui::FileDialogRequest request;
  request.title = "Select an Item Image";
  request.fileName = photoFile_;
  request.filters = ui::FileDialogRequest::ParseFilters(kImageFileFilter);
  const auto chosen = ui::CurrentPrompter().FileDialog(request);
  // Cancelling the dialog keeps the present name, picture and change mark.
  if (!chosen) return;
  photoFile_ = *chosen;
  // The name was set by code, so its entry has to be redrawn explicitly.
  window().Display(Id("?PHOTOFILE"));
  photoChanged_ = true;
  ShowPhoto(true);
}

void ItemFormWindow::OpenPhoto() {
  ui::Window& w = window();
  // An empty copy means the no-photo picture is showing, which is not offered to the viewer.
  if (!w.IsVisible(Id("?IMAGE1"), true) || photoTemp_.Empty()) return;
  // Only our own copy, checked to be a picture, goes to the desktop's viewer.
  if (!ProbeImage(photoTemp_.path()).IsImage()) return;
  bridge::OpenWithDesktop(photoTemp_.path());
}

}  // namespace detail

}  // namespace plr::in
