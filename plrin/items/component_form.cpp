// UpdateINAsmbly (component form) and GetPartsMessage (the parts of a bundle).
#include "plrin/items/component_form.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "platform/core/text.h"
#include "platform/data/transaction.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "plrin/domain/items/lookups.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/items/item_common.h"
#include "plrin/items/item_row_form.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/classlib/error_class.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

// Edits one component row of an assembly or bundle and, when a bundle is chosen as the component,
// can write that bundle's parts instead. ComponentAccepted looks up the entered id and sends
// bundles to BundleChoice; from there either the id stays, or AddParts gathers the parts in
// PartsQ, has GetPartsMessage confirm them and writes them through WriteParts. BundleAncestorsQ
// must be filled for the parent before a choice is made, because it is what refuses circles. INA
// holds the row being edited, INM1 the component last looked up, and found_ whether the last read
// succeeded.
extern const char* const k_component_form_windows;

namespace {

using plrdata::Access;
using plrdata::INA;
using plrdata::INM1;

constexpr int kItemLookup = 1;

void RegisterWindows() {
  // The static local runs the lambda once, so the window text is added a single time however often
  // the procedures are called.
  static const bool done = [] {
    ui::ResourceRegistry::Instance().AddText(k_component_form_windows, "component_form.win");
    return true;
  }();
  (void)done;
}

const char* const kRecursiveText =
    "Adding this item to this bundle would create a |recursive relationship. It cannot be added at this "
    "time.";

// The rows of PartsQ as the parts list shows them.
class PartsList : public ui::ListData {
 public:
  int RowCount() const override { return static_cast<int>(PartsQ.size()); }
  // The returned reference points to one reused buffer and is valid until the next call. The index
  // is 0-based and not checked.
  const ui::ListRow& Row(int index) const override {
    const PartsQRow& p = PartsQ[static_cast<std::size_t>(index)];
    row_.cells.assign(3, {});
    auto cell = [](ui::ListCell& c, std::string text, const FieldColours& f) {
      c.text = std::move(text);
      c.colours = {f.NormalFG, f.NormalBG, f.SelectedFG, f.SelectedBG};
    };
    cell(row_.cells[0], ui::FormatValue(p.CQMEMBERITEM.str(), "@s25"), p.CQMEMBERITEMColours);
    cell(row_.cells[1], ui::FormatValue(p.CQDESCRIPTION.str(), "@s50"), p.CQDESCRIPTIONColours);
    cell(row_.cells[2], ui::FormatValue(p.CQQUANTITY, "@n-15.2"), p.CQQUANTITYColours);
    return row_;
  }

 private:
  mutable ui::ListRow row_;
};

// Lists PartsQ and reports through PartsAccepted, which is set to 1 on Yes alone. The caller has
// to clear it first, since no other way of closing the window resets it.
class PartsMessageWindow : public ui::WindowManager {
 public:
  PartsMessageWindow() : WindowManager("GetPartsMessage") {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    // The first, third, fifth ... row of each column on the user's band colour.
    const core::Colour band = env().Options().listGreenBar;
    for (std::size_t i = 0; i < PartsQ.size(); ++i) {
      const core::Colour bg = i % 2 == 0 ? band : core::kNoColour;
      PartsQRow& p = PartsQ[i];
      // The colours are stored in the queue rows themselves, where PartsList reads them, so they
      // are set before the window opens. Each set is emptied first to drop colours left from
      // earlier use.
      for (FieldColours* f :
           {&p.CQMEMBERITEMColours, &p.CQDESCRIPTIONColours, &p.CQQUANTITYColours, &p.CQUNITNAMEColours}) {
        *f = {};
        f->NormalBG = bg;
      }
    }
    if (OpenWindow("GetPartsMessage") != ui::Level::kBenign) return ui::Level::kFatal;
    window().Ctl("?PartsList").list = &parts_;
    return ui::Level::kBenign;
  }

  ui::Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?Yes")) {
      PartsAccepted = 1;
      SetResponse(ui::response::kCompleted);
      PostClose();
      return ui::Level::kBenign;
    }
    if (c == Id("?No")) {
      SetResponse(ui::response::kCancelled);
      PostClose();
      return ui::Level::kBenign;
    }
    return WindowManager::TakeAccepted();
  }

  ui::Level Kill() override {
    // The list data is a member of this object, so the control must let go of it before the object
    // ends.
    if (HasWindow()) window().Ctl("?PartsList").list = nullptr;
    return WindowManager::Kill();
  }

 private:
  PartsList parts_;
};

class ComponentForm : public ItemRowForm {
 public:
  ComponentForm() : ItemRowForm("UpdateINAsmbly", Access.INASMBLY) {
    // Viewing, OK runs the checks too, and then closes without writing.
    okChecksWhenViewing_ = true;
  }

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    // A delete request is carried out here, without the window (after the rights check of SaveRecord).
    if (auto l = OpenForm("Adding a Component", "Changing a Component"); l != ui::Level::kBenign) return l;
    ui::Window& w = window();
    for (const char* c : {"?INA:MemberItemID", "?INA:Quantity", "?INA:UnitName"}) AddHistoryField(Id(c));
    SetProcedure(kItemLookup, [] {
      if (!CallProcedure("BrowseINMasterAlias")) {
        ui::CurrentEnvironment().SetRequest(ui::request::kNone);
        ui::CurrentEnvironment().SetResponse(ui::response::kCancelled);
      }
    });
    // The parent of the item form's component rows, and the bundles that hold it.
    if (BundleAncestorsQ.empty() || BundleAncestorsQ.front().RQITEMID != INA.ItemID) {
      // FillBundleAncestors puts the item itself first, so the front row tells which parent the
      // queue belongs to. A queue already filled for this parent is used again, which saves
      // reading the whole component file.
      FillBundleAncestors(INA.ItemID.str());
    }
    if (request() != ui::request::kInsert) {
      // Kept so that RecursiveConflict can put the original component back. On an insert it stays
      // empty, and a conflict then blanks the entry.
      earlierComponent_ = INA.MemberItemID.str();
      ReadComponent(INA.MemberItemID.str());
      if (found_) description_ = INM1.Description.str();
    }
    w.Alert(Id("?INA:MemberItemID"), ui::key::kF2);
    FinishOpening({"?INA:MemberItemID", "?INA:UnitName"});
    return ui::Level::kBenign;
  }

  void BindControls() override {
    ui::Window& w = window();
    BindRecordFields(w, plrdata::INASMBLYSchema(), &INA);
    w.Bind("LOC:ItemDescription", ui::BindVar(description_));
  }

  void PrimeFields() override {
    // A new row starts with a quantity of one and takes its parent from the INMASTER buffer, which
    // must therefore hold the parent item.
    INA.Quantity = 1;
    INA.ItemID = plrdata::INM.ItemID;
  }

  ui::Level TakeEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kF2 && e.control == Id("?INA:MemberItemID")) {
      // F2 in the item field is turned into a press of the lookup button, so both take the same
      // path in TakeAccepted.
      window().Post(ui::EventKind::kAccepted, Id("?CALLLOOKUP"));
      return ui::Level::kBenign;
    }
    return ItemRowForm::TakeEvent();
  }

  ui::Level TakeAccepted() override {
    const int c = event().control;
    ui::Window& w = window();
    if (c == Id("?INA:MemberItemID")) {
      const ui::Level l = ItemRowForm::TakeAccepted();
      ComponentAccepted();
      return l;
    } else if (c == Id("?CALLLOOKUP")) {
      Update();
      // The id travels through INM1 in both directions: the current entry goes in, and the
      // selected item comes back. When the lookup is not completed, INA.MemberItemID keeps its
      // value.
      plrdata::INM1.ItemID = INA.MemberItemID;
      if (Run(kItemLookup, ui::request::kSelect) == ui::response::kCompleted) {
        INA.MemberItemID = INM1.ItemID;
        w.Display();
        ComponentAccepted();
      } else {
        w.Display();
      }
      return ui::Level::kBenign;
    }
    return ItemRowForm::TakeAccepted();
  }

 protected:
  void RememberEntries() override {
    autoEntry_.Remember("?INA:MemberItemID", INA.MemberItemID.str());
    autoEntry_.Remember("?INA:UnitName", INA.UnitName.str());
  }

  // The checks run in order and stop at the first that fails, with the cursor on the field
  // concerned. False means the row must not be saved.
  bool OkChecks() override {
    ui::Window& w = window();
    if (INA.MemberItemID.IsBlank()) {
      ui::Message("Please enter an Item ID.", "No Item ID Entered", ui::MessageIcon::kExclamation);
      w.Select(Id("?INA:MemberItemID"));
      return false;
    }
    // The id takes its filed spelling before the read and the circle check, so both work on the
    // value that will be saved.
    TakeMemberAsFiled();
    ReadComponent(INA.MemberItemID.str());
    if (!found_) {
      ui::Message("Please enter a valid Item ID.", "Invalid Item ID Entered", ui::MessageIcon::kExclamation);
      w.Select(Id("?INA:MemberItemID"));
      return false;
    }
    // The OK of a bundle component checks the circle again: the component may have been typed after
    // the choice was made.
    if (INM1.AssemblyType == "B" && IsBundleAncestor(INA.MemberItemID.str())) {
      ui::Message(kRecursiveText, "Recursive Conflict", ui::MessageIcon::kExclamation);
      w.Select(Id("?INA:MemberItemID"));
      return false;
    }
    if (INA.Quantity == 0) {
      // Zero is allowed, but only after the first button, Yes, is chosen; any other answer goes
      // back to the quantity.
      if (ui::Message("Are you sure you want to save this component |with a quantity of zero?",
                      "Confirm Zero Quantity", ui::MessageIcon::kQuestion, "&Yes|&No") != 1) {
        w.Select(Id("?INA:Quantity"));
        return false;
      }
    }
    if (INA.UnitName.IsBlank()) {
      ui::Message("Please enter Unit Name.", "Not Unit Name Entered", ui::MessageIcon::kExclamation);
      w.Select(Id("?INA:UnitName"));
      return false;
    }
    return true;
  }

 private:
  // An id typed in another case names its item as the item file holds it.
  void TakeMemberAsFiled() {
    // When no filed id matches, the typed text stays as it is, and the read that follows decides
    // whether it is valid.
    if (std::optional<std::string> id = domain::FindItemId(INA.MemberItemID.str())) INA.MemberItemID = *id;
  }

  // Reads a component item into the INMASTERALIAS buffer.
  void ReadComponent(const std::string& id) {
    INM1.ItemID = id;
    // An empty id counts as not found without touching the file. Test found_ before using the
    // description, unit or type in INM1.
    found_ = !id.empty() && Access.INMASTERALIAS.TryFetch("KeyItemID") == data::Status::kOk;
  }

  void ComponentAccepted() {
    ui::Window& w = window();
    // While the window accepts all its fields at once, no lookup or bundle question may open from
    // here; OkChecks reads the component itself.
    if (w.acceptAll) return;
    TakeMemberAsFiled();
    const std::string typed = INA.MemberItemID.str();
    if (!typed.empty()) {
      ReadComponent(typed);
      if (!found_) {
        // The unknown id is handed to the lookup. If the user selects nothing there, the typed
        // text stays and the cursor returns to the field.
        INM1.ItemID = typed;
        if (Run(kItemLookup, ui::request::kSelect) != ui::response::kCompleted) {
          w.Select(Id("?INA:MemberItemID"));
          return;
        }
        INA.MemberItemID = INM1.ItemID;
      }
    }
    w.Display();
    // This read serves both a typed id and one picked in the lookup. For an empty entry it sets
    // found_ to false, which clears the description and unit.
    ReadComponent(INA.MemberItemID.str());
    if (!found_) {
      description_.clear();
      INA.UnitName.Clear();
    } else if (INM1.AssemblyType == "B") {
      BundleChoice();
      // BundleChoice refreshes the window itself or closes it, so nothing more is done here.
      return;
    } else {
      description_ = INM1.Description.str();
      INA.UnitName = INM1.Unit;
    }
    w.Display();
  }

  // Expects INM1 to hold the chosen bundle. Answer 1 keeps the bundle as the component, 2 adds its
  // parts, and anything else closes the whole form as cancelled, not just the question.
  void BundleChoice() {
    ui::Window& w = window();
    const int answer = ui::Message(
        "The selected item is a Bundle Item. You may either|add the item as a member of the current bundle "
        "or|"
        "add its component parts to the current bundle.",
        "Add Bundle or Parts?", ui::MessageIcon::kQuestion, "Add &Item|Add &Parts|&Cancel");
    if (answer == 1) {
      if (IsBundleAncestor(INA.MemberItemID.str())) {
        RecursiveConflict();
      } else {
        description_ = INM1.Description.str();
        INA.UnitName = INM1.Unit;
      }
      w.Display();
    } else if (answer == 2) {
      AddParts(INA.MemberItemID.str());
    } else {
      SetResponse(ui::response::kCancelled);
      PostClose();
    }
  }

  void RecursiveConflict() {
    ui::Message(kRecursiveText, "Recursive Conflict", ui::MessageIcon::kExclamation);
    if (!earlierComponent_.empty()) {
      INA.MemberItemID = earlierComponent_;
      ReadComponent(earlierComponent_);
      // The earlier component may no longer be in the item file; its id is still put back, but
      // with an empty description and unit.
      description_ = found_ ? INM1.Description.str() : std::string();
      INA.UnitName = found_ ? INM1.Unit.str() : std::string();
    } else {
      INA.MemberItemID.Clear();
      description_.clear();
      INA.UnitName.Clear();
    }
    window().Display();
  }

  void AddParts(const std::string& bundleId) {
    PartsAccepted = 0;
    PartsWrittenQ.clear();
    PartsQ.clear();
    {
      // Local records and file managers are used so that walking the bundle's rows leaves the
      // form's own INA and INM1 buffers untouched.
      plrdata::INASMBLYRecord row;
      data::FileManager rows(plrdata::INASMBLYSchema(), row);
      plrdata::INMASTERRecord part;
      data::FileManager parts(plrdata::INMASTERALIASSchema(), part);
      row.ItemID = bundleId;
      // Limits the walk to rows whose first key field, the item id, equals the bundle's.
      rows.SetPrefix("KeyItemID", 1);
      while (rows.TryNext() == data::Status::kOk) {
        PartsQRow p;
        p.CQMEMBERITEM = row.MemberItemID;
        // Emptied for each part so that nothing carries over from the one before. A part without
        // an item record is still listed, with blank description and unit. The unit comes from the
        // part's item, the quantity from the component row.
        part = {};
        part.ItemID = row.MemberItemID;
        if (parts.TryFetch("KeyItemID") == data::Status::kOk) {
          p.CQDESCRIPTION = part.Description;
          p.CQUNITNAME = part.Unit;
        }
        p.CQQUANTITY = row.Quantity;
        PartsQ.push_back(p);
      }
    }
    GetPartsMessage();
    if (PartsAccepted != 1) {
      SetResponse(ui::response::kCancelled);
      PostClose();
      return;
    }
    // No part may make the bundles contain one another.
    for (const PartsQRow& p : PartsQ) {
      // The whole list is checked before the first write, so a circle found at the last part still
      // leaves the file unchanged. The form then stays open.
      if (IsBundleAncestor(p.CQMEMBERITEM.str())) {
        RecursiveConflict();
        return;
      }
    }
    if (!PartsQ.empty()) {
      // This path does not go through OK, so the right to write is checked here. A refusal or a
      // failed write returns without answering completed.
      if (!MayWrite()) return;
      if (!WriteParts()) return;
    }
    // A bundle without parts answers cancelled, because no row was written and the caller has
    // nothing to refresh.
    SetResponse(PartsQ.empty() ? ui::response::kCancelled : ui::response::kCompleted);
    PostClose();
  }

  // Adds every listed part as a component of the parent, all or nothing.
  bool WriteParts() {
    plrdata::INASMBLYRecord row;
    data::FileManager rows(plrdata::INASMBLYSchema(), row, "INAsmbly");
    data::Transaction tx({rows});
    if (!tx.Started()) {
      ShowTransactionRefused();
      return false;
    }
    const core::Text<25> parent = INA.ItemID;
    std::vector<std::uint32_t> written;
    for (const PartsQRow& p : PartsQ) {
      // Starts each part from an empty record, so the number given to the previous insert is not
      // carried into the next.
      row = {};
      row.ItemID = parent;
      row.MemberItemID = p.CQMEMBERITEM;
      row.Quantity = p.CQQUANTITY;
      row.UnitName = p.CQUNITNAME;
      if (rows.TryInsert() != data::Status::kOk) {
        // The error is saved before the rollback and put back after it, so that the notice shows
        // why the insert failed and not the outcome of the rollback.
        const data::ErrorState error = data::LastError();
        tx.Rollback();
        data::SetError(error);
        ShowFileErrorNotice("Inserting INAsmbly");
        return false;
      }
      written.push_back(row.RecordID);
    }
    // INA and PartsWrittenQ are set only after the commit, so a failed write never reports rows to
    // the caller.
    if (tx.Commit() != data::Status::kOk) {
      ShowFileErrorNotice("Saving INAsmbly");
      return false;
    }
    // The caller finds the last part written in the buffer, and every part in PartsWrittenQ.
    INA = row;
    PartsWrittenQ = std::move(written);
    return true;
  }

  // Shown in the window only; it is not part of the component row.
  std::string description_;
  std::string earlierComponent_;
  bool found_ = false;
};

}  // namespace

void FillBundleAncestors(const std::string& itemId) {
  BundleAncestorsQ.clear();
  BundleAncestorsQ.push_back({itemId});
  // Every component row: member -> parents.
  std::multimap<std::string, std::string> parentsOf;
  {
    plrdata::INASMBLYRecord row;
    data::FileManager rows(plrdata::INASMBLYSchema(), row);
    // One pass over the whole file builds the map in memory, so each step of the walk below is a
    // map search instead of another file scan.
    rows.SetFileOrder();
    while (rows.TryNext() == data::Status::kOk) parentsOf.emplace(row.MemberItemID.str(), row.ItemID.str());
  }
  plrdata::INMASTERRecord parent;
  data::FileManager items(plrdata::INMASTERALIASSchema(), parent);
  std::set<std::string> seen{itemId};
  // The queue grows while it is walked, so the loop uses an index and tests the size each time; an
  // iterator could become invalid. If A is in bundle B and B is in bundle C, the walk for A adds B
  // at step 0 and C at step 1, then ends.
  for (std::size_t k = 0; k < BundleAncestorsQ.size(); ++k) {
    const std::string id = BundleAncestorsQ[k].RQITEMID.str();
    auto [first, last] = parentsOf.equal_range(id);
    for (auto it = first; it != last; ++it) {
      if (seen.count(it->second)) continue;
      parent = {};
      parent.ItemID = it->second;
      // Parents that are missing or are not bundles are neither added nor followed, so a bundle
      // reachable only through such a parent is not found either.
      if (items.TryFetch("KeyItemID") != data::Status::kOk || parent.AssemblyType != "B") continue;
      seen.insert(it->second);
      BundleAncestorsQ.push_back({it->second});
    }
  }
}

// The item itself is in the queue, so it also counts as its own ancestor and cannot become its own
// component. The answer holds for the item the queue was last filled for.
bool IsBundleAncestor(std::string_view itemId) {
  return std::any_of(BundleAncestorsQ.begin(), BundleAncestorsQ.end(),
                     [&](const BundleAncestorRow& r) { return r.RQITEMID == itemId; });
}

void ShowTransactionRefused() {
  // Reads the thread's error state, so call this directly after the failed start, before other
  // file work can replace it.
  const data::ErrorState& e = data::LastError();
  if (e.status() == data::Status::kBusy) {
    ui::Message(
        "The inventory files are in use by another user.|Nothing was saved; please try again in a moment.",
        "Files Busy", ui::MessageIcon::kExclamation);
    return;
  }
  // The company cannot be written (damaged, read-only, disk full): waiting would not help.
  const std::string cause = plrdata::ErrorClass::CauseSentence(e);
  // When there is no sentence for the cause, the error's own message takes its place.
  ui::Message("The inventory files cannot be written.|" + (cause.empty() ? e.Message() : cause) +
                  "|Nothing was saved.",
              "File Error", ui::MessageIcon::kExclamation);
}

void UpdateINAsmbly() {
  RegisterWindows();
  // Each call builds a new form, so its fields start empty, while BundleAncestorsQ outlives it.
  ComponentForm().Run();
}

void GetPartsMessage() {
  RegisterWindows();
  PartsMessageWindow().Run();
}

PLRIN_PROCEDURE(UpdateINAsmbly);
PLRIN_PROCEDURE(GetPartsMessage);

}  // namespace plr::in
