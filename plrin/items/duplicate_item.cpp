// DuplicateItem: copies an item with its components, sales prices and vendor prices.
#include "plrin/items/duplicate_item.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/data/transaction.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "plrin/domain/items/lookups.h"
#include "plrin/frame/form_helpers.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/items/component_form.h"
#include "plrin/items/item_common.h"
#include "plrin/items/items.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

// Makes a new item out of an existing one. The window takes the new id and description into MOD,
// whose source fields must be filled beforehand. Proceed checks the entries, that the id is free
// and that the user may change items; Copy then writes the item and, through CopyRows, its
// component, price and vendor rows. The writes belong to one transaction, so a failing step takes
// back those before it. The window answers completed only after the commit; a failed check or copy
// leaves it open with its entries.
extern const char* const k_duplicate_item_windows;

namespace {

using plrdata::Access;

// Names the window, its definition and its set of remembered entries alike.
constexpr const char* kProcedure = "DuplicateItem";

void RegisterWindows() {
  static const bool done = [] {
    ui::ResourceRegistry::Instance().AddText(k_duplicate_item_windows, "duplicate_item.win");
    return true;
  }();
  (void)done;
}

// Why a copy stopped: the file error notice's action and file.
struct CopyFailure {
  std::string actionAndFile;
};

// Copies every row of one child file whose item field is the source to the target: the rows are
// gathered by record id first, then each is read again by its id and inserted under the target with a
// new record id.
template <class Record>
std::optional<CopyFailure> CopyRows(const data::FileSchema& schema, const std::string& source,
                                    const std::string& target, const char* label) {
  // An empty result means success. On failure the rows already inserted are left for the caller to
  // roll back, and the error state stays as the failing call set it, ready for the notice.
  Record row;
  data::FileManager file(schema, row, label);
  // Inserting during the walk would add rows to the file being read. Gathering the ids first fixes
  // the set of rows to copy.
  std::vector<std::uint32_t> ids;
  row.ItemID = source;
  file.SetPrefix("KeyItemID", 1);
  data::Status s;
  while ((s = file.TryNext()) == data::Status::kOk) ids.push_back(row.RecordID);
  // End of file is the one normal way out of the loop. With any other status the list may be
  // incomplete, and going on would make a copy with rows missing.
  if (s != data::Status::kEndOfFile) return CopyFailure{std::string("Reading ") + label};
  for (std::uint32_t id : ids) {
    row = {};
    row.RecordID = id;
    if (file.TryFetch("KeyRecordID") != data::Status::kOk)
      return CopyFailure{std::string("Getting ") + label};
    // Only the item id and record id change; the other fields of the row are carried over as read.
    row.ItemID = target;
    row.RecordID = 0;  // a new number from the file's numbering
    if (file.TryInsert() != data::Status::kOk) return CopyFailure{std::string("Inserting ") + label};
  }
  return std::nullopt;
}

class DuplicateItemWindow : public ui::WindowManager {
 public:
  DuplicateItemWindow() : WindowManager(kProcedure) {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    SetPlaceAtStart(false);
    kept_.Read(*this);
    if (OpenWindow(kProcedure) != ui::Level::kBenign) return ui::Level::kFatal;
    // The window opens where it is designed, whatever was kept.
    window().at = window().definition().at;
    autoEntry_.Register("?TargetItemID");
    autoEntry_.Register("?TargetItemDescription");
    window().Display();
    return ui::Level::kBenign;
  }

  ui::Level Kill() override { return kept_.Kill(*this); }

  void BindControls() override {
    ui::Window& w = window();
    w.Bind("MOD:SourceItemID", ui::BindVar(MOD.SourceItemID));
    w.Bind("MOD:SourceItemDescription", ui::BindVar(MOD.SourceItemDescription));
    w.Bind("MOD:TargetItemID", ui::BindVar(MOD.TargetItemID));
    w.Bind("MOD:TargetItemDescription", ui::BindVar(MOD.TargetItemDescription));
  }

  ui::Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?Proceed")) {
      Proceed();
      return ui::Level::kBenign;
    }
    if (c == Id("?Cancel")) {
      // The target fields are emptied so that a caller reading MOD after a cancel finds no new
      // item there.
      MOD.TargetItemID.Clear();
      MOD.TargetItemDescription.Clear();
      SetResponse(ui::response::kCancelled);
      PostClose();
      return ui::Level::kBenign;
    }
    return WindowManager::TakeAccepted();
  }

 private:
  void Proceed() {
    ui::Window& w = window();
    // Comes before the checks, because they read the entries from MOD.
    Update();
    if (MOD.TargetItemID.IsBlank()) {
      w.Select(Id("?TargetItemID"));
      return;
    }
    if (MOD.TargetItemDescription.IsBlank()) {
      w.Select(Id("?TargetItemDescription"));
      return;
    }
    // A description being found means that the id is already taken.
    if (domain::ItemDescription(MOD.TargetItemID.str())) {
      ui::Message("Item " + MOD.TargetItemID.str() + " already exists.", "Invalid Item ID",
                  ui::MessageIcon::kInformation);
      w.Select(Id("?TargetItemID"));
      return;
    }
    // Asked before Copy starts, so a user without the right causes no transaction and no write.
    if (!ReadItemRights(false).MayChange()) return;
    if (Copy()) {
      SetResponse(ui::response::kCompleted);
      PostClose();
    }
  }

  // The whole copy in one transaction; true when it was committed.
  bool Copy() {
    const std::string source = MOD.SourceItemID.str();
    const std::string target = MOD.TargetItemID.str();
    plrdata::INMASTERRecord item;
    data::FileManager items(plrdata::INMASTERSchema(), item, "INMaster");
    // USERLOG is listed too, because the activity entry is written in the middle of the copy and
    // belongs to the same unit of work.
    data::Transaction tx({items, Access.INASMBLY, Access.INPRICE, Access.INVENDOR, Access.USERLOG});
    if (!tx.Started()) {
      ShowTransactionRefused();
      return false;
    }
    auto fail = [&](const std::string& actionAndFile) {
      // Rolling back may replace the thread's error, so it is saved first and restored for the
      // notice. The lambda returns false so that each failing step can simply return its result.
      const data::ErrorState error = data::LastError();
      tx.Rollback();
      data::SetError(error);
      ShowFileErrorNotice(actionAndFile);
      return false;
    };
    item.ItemID = source;
    // The source is read into the same record that is then inserted, so every field not set below
    // passes to the new item unchanged.
    if (items.TryFetch("KeyItemID") != data::Status::kOk) return fail("Getting INMaster");
    item.ItemID = target;
    item.Description = MOD.TargetItemDescription;
    item.RecordID = 0;  // a new number from the file's numbering
    // The copy starts without stock: nothing is on hand, on order or committed for it.
    item.OnHand = 0;
    item.OnOrder = 0;
    item.Committed = 0;
    item.Quantity = 0;
    if (items.TryInsert() != data::Status::kOk) return fail("Inserting INMaster");
    std::string description = "Added item (" + target + ") " + MOD.TargetItemDescription.str() +
                              " by duplicating item " + MOD.SourceItemID.Padded();
    // The log text is cut to 100 characters. The fixed words take 35, so a 10-character id and a
    // 30-character description leave 25 for the source id at the end.
    LogUserActivity("IN Maintain Item Price File", core::Sub(description, 1, 100));
    if (auto f = CopyRows<plrdata::INASMBLYRecord>(plrdata::INASMBLYSchema(), source, target, "INAsmbly")) {
      return fail(f->actionAndFile);
    }
    if (auto f = CopyRows<plrdata::INPRICERecord>(plrdata::INPRICESchema(), source, target, "INPrice")) {
      return fail(f->actionAndFile);
    }
    if (auto f = CopyRows<plrdata::INVENDORRecord>(plrdata::INVENDORSchema(), source, target, "INVendor")) {
      return fail(f->actionAndFile);
    }
    if (tx.Commit() != data::Status::kOk) {
      ShowFileErrorNotice("Committing INMaster");
      return false;
    }
    // The entries are remembered only after the commit, so an item that was not created is never
    // offered again.
    autoEntry_.Remember("?TargetItemID", target);
    autoEntry_.Remember("?TargetItemDescription", MOD.TargetItemDescription.str());
    return true;
  }

  kits::AutoEntryWindow autoEntry_ = WindowAutoEntry(kProcedure);
  KeptWindowPosition kept_;
};

}  // namespace

void DuplicateItem() {
  RegisterWindows();
  DuplicateItemWindow().Run();
}

PLRIN_PROCEDURE(DuplicateItem);

}  // namespace plr::in
