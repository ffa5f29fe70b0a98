// The bill of materials family's descriptor, its limits form and its saved-limits browse.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "platform/ui/prompter.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/limits_windows.h"
#include "plrin/reports/listings_resources.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {

// The descriptor is built by the lambda on the first call and kept for the life of the program, so
// every caller gets a reference to the same object. The form and the browse at the end take their
// captions, procedure names and key from it.
const ReportFamily& BomFamily() {
  static const ReportFamily family = [] {
    ReportFamily f;
    f.key = kBomFamilyKey;
    f.browseProcedure = "BrowseBOMLimits";
    f.browseCaption = "Inventory Bill of Materials";
    f.browseHelp = "html/IN_Item_Master_Listing.htm";
    f.formProcedure = "UpdateBOMLimits";
    f.formWindow = "UpdateBOMLimits";
    f.formCaption = "Bill of Materials";
    f.addingCaption = "Adding a Bill of Materials Listing";
    f.changingCaption = "Changing a Bill of Materials Listing";
    f.formHelp = "html/IN_Item_Master_Listing.htm#in_reports_item_master_listing_insert_or_change";
    f.favouriteName = "I/N Bill of Materials";
    f.files = {"INMASTER", "INPURCH", "LIMLIST", "MEMLIMIT", "POLIMITS", "USERFILE"};
    // A new set starts as the component bill (type '1'); "B" is the sorting whose option Rules()
    // words as "by Bundle Item" or "by Assembly Item".
    f.defaults = [](plrdata::POLIMITSRecord& set) {
      set.Sequence = "1";
      set.SortDetail = "B";
      set.Orientation = "P";
    };
    f.report = [](bool previewing) { PrintBillOfMaterials(previewing); };
    f.form = [] { UpdateBOMLimits(); };
    // The chosen categories are LIMLIST rows keyed by the set's LimitID, not fields of the
    // POLIMITS record, so copying the record alone would lose them.
    f.duplicateCopiesListRows = true;
    return f;
  }();
  return family;
}

namespace {

namespace pd = plr::plrdata;

using MemoryList = ui::RowList;

// The form's own part: the job controls shown for the job scope of supply, and the categories whose
// component detail is not printed, staged until the set is written (each category once).
class BomFormExtension : public LimitsFormExtension {
 public:
  // Restages from scratch on each opening. A LimitID of 0 has no stored rows to read, so such a
  // set begins with no categories; stored rows go through Stage, which drops repeats.
  void Opened(ui::Window& w, bool editable) override {
    categories_.clear();
    if (pd::POL.LimitID != 0) {
      for (const pd::LIMLISTRecord& row : ReadListRows(pd::POL.LimitID, "Categories")) {
        Stage(core::Clip(row.StringValue.str()));
      }
    }
    w.Ctl("?Categories").list = &list_;
    if (!editable) {
      w.Disable(w.Find("?AddCategory"));
      w.Disable(w.Find("?DeleteCategory"));
    }
    Show(w);
    Rules(w);
  }

  // Answers true for the two category buttons, which are dealt with completely here, and false for
  // every other control, after Rules() has brought the window into line with the new choice.
  bool Accepted(ui::Window& w, int control) override {
    if (control == w.Find("?AddCategory")) {
      // The picker talks through globals: the request is set before the call, and the response and
      // DPL.StringVal are read after it. The text is cut to 30 characters before Stage compares
      // it, so two picks alike in their first 30 count as one.
      pd::GLOBALREQUEST = ui::request::kSelect;
      SelectCategories();
      if (pd::GLOBALRESPONSE == ui::response::kCompleted)
        Stage(core::Clip(pd::DPL.StringVal.str()).substr(0, 30));
      Show(w);
      return true;
    }
    if (control == w.Find("?DeleteCategory")) {
      // The selection counts from 1, with 0 for none, hence the - 1 in the erase: row 3 is element
      // 2. The range test comes first, so the question is asked only when a row is highlighted.
      const int selected = w.Ctl("?Categories").selected;
      if (selected >= 1 && selected <= static_cast<int>(categories_.size()) &&
          ui::Message("Are you sure you want to delete|the highlighted record?", "Confirm Delete",
                      ui::MessageIcon::kQuestion, "&Yes|&No") == 1) {
        categories_.erase(categories_.begin() + (selected - 1));
        Show(w);
      }
      return true;
    }
    Rules(w);
    return false;
  }

  // The record has just been filled, so Rules() must not first copy the controls back into it;
  // that could put the old choices over the loaded defaults.
  void DefaultsLoaded(ui::Window& w) override { Rules(w, false); }

  // Replaces the set's stored categories with the staged ones in one transaction: old rows out,
  // staged rows in, then Commit. Any failing step returns false before the Commit, with the
  // message in error when the caller passed one.
  bool Written(std::uint32_t limitId, std::string* error) override {
    pd::LIMLISTRecord row;
    data::FileManager rows(pd::LIMLISTSchema(), row, "LimList");
    data::Transaction tx({rows});
    auto fail = [&] {
      if (error) *error = data::LastError().Message();
      return false;
    };
    if (!tx.Started()) return fail();
    // Row ids are collected before anything is deleted, so the reading loop never steps on from a
    // row that has just gone.
    std::vector<std::int64_t> old;
    row.LimitFile = std::string(kLimitFile);
    row.LimitID = limitId;
    row.LimitType = "Categories";
    if (rows.SetPrefix("KeyLimit", 3) == data::Status::kOk) {
      while (rows.TryNext() == data::Status::kOk) old.push_back(rows.CurrentRowId());
    }
    for (const std::int64_t id : old) {
      if (rows.Reget(id) != data::Status::kOk || rows.TryDelete() != data::Status::kOk) return fail();
    }
    for (const std::string& category : categories_) {
      // Clearing the record keeps values of the last deleted or inserted row out of the new one,
      // which is why the three key fields are set again on every pass.
      row = {};
      if (rows.TryPrimeRecord() != data::Status::kOk) return fail();
      row.LimitFile = std::string(kLimitFile);
      row.LimitID = limitId;
      row.LimitType = "Categories";
      row.StringValue = category;
      if (rows.TryInsert() != data::Status::kOk) return fail();
    }
    return tx.Commit() == data::Status::kOk || fail();
  }

  // The control points at list_, a member of this extension, so the pointer is taken away before
  // the extension goes out of scope.
  void Closing(ui::Window& w) override { w.Ctl("?Categories").list = nullptr; }

 private:
  void Stage(const std::string& category) {
    if (std::find(categories_.begin(), categories_.end(), category) == categories_.end()) {
      categories_.push_back(category);
    }
  }

  void Show(ui::Window& w) {
    list_.rows.clear();
    for (const std::string& c : categories_) {
      ui::ListRow row;
      row.cells.resize(1);
      row.cells[0].text = c;
      list_.rows.push_back(std::move(row));
    }
    ui::Control& list = w.Ctl("?Categories");
    // Keeps the highlight on a real row. Deleting the third of three rows gives min(max(3, 1), 2)
    // = 2, the first row added to an empty list gives 1, and an empty list gives 0.
    list.selected = std::min<int>(std::max(list.selected, list_.rows.empty() ? 0 : 1),
                                  static_cast<int>(list_.rows.size()));
    w.Touch();
  }

  // The job entry (with its lookup button and name) and "Exclude Sub-Components" belong to the job
  // scope of supply; the stored values stay when another type is chosen. Reporting on assemblies
  // words the item scope of supply and the first sorting for assemblies.
  void Rules(ui::Window& w, bool fromWindow = true) {
    if (fromWindow) {
      w.Update(w.Find("?POL:Sequence"));
      w.Update(w.Find("?POL:SelectedRef"));
    }
    const bool job = core::Clip(pd::POL.Sequence.str()) == "3";
    for (const char* e : {"?JobPrompt", "?POL:JobFrom", "?Lookup:POL:JobFrom", "?Name:POL:JobFrom",
                          "?POL:PartiallyReconciled"}) {
      const int id = w.Find(e);
      job ? w.Unhide(id) : w.Hide(id);
    }
    const bool assemblies = pd::POL.SelectedRef == 1;
    w.SetText(w.Find("?Type:2"), assemblies ? "Item Scope of Supply (shows associated assemblies)"
                                            : "Item Scope of Supply (shows associated bundles)");
    w.SetText(w.Find("?Sort:B"), assemblies ? "by Assembly Item" : "by Bundle Item");
  }

  std::vector<std::string> categories_;
  MemoryList list_;
};

}  // namespace

void UpdateBOMLimits() {
  RegisterListingWindows();
  static const LimitsFormLayout layout = [] {
    // "All" shows neither the range nor Edit List; "Range" the range; "List" Edit List alone.
    LimitsFormLayout l{
        {{"?POL:SelectedPONumbers", "?POL:POFrom", "?POL:POTo", true, "?EditList:Items", true},
         {"?POL:SelectedCat", "?POL:CatFrom", "?POL:CatTo"}},
        {"?POL:ReportTitle", "?POL:POFrom", "?POL:POTo", "?POL:CatFrom", "?POL:CatTo", "?POL:JobFrom"},
        {{"?POL:POFrom", "INMASTER"}, {"?POL:POTo", "INMASTER"}, {"?POL:JobFrom", "JCHEADER"}}};
    // Another user's locked set still chooses between bundles and assemblies.
    l.keptInLockedSet = {"?POL:SelectedRef"};
    return l;
  }();
  // The extension holds the staged categories and must outlive the form, so it is a local of the
  // procedure that runs it.
  BomFormExtension extension;
  RunLimitsForm(BomFamily(), layout, extension);
}
PLRIN_PROCEDURE(UpdateBOMLimits);

void BrowseBOMLimits() {
  RunSavedLimitsBrowse(BomFamily());
}
PLRIN_PROCEDURE(BrowseBOMLimits);

}  // namespace plr::in::reports
