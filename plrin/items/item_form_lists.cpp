// UpdateINMaster: the six lists of the item form (prices edited in place, conversions, vendor
// prices, stock, components, notes) and the category drop-down.
#include <algorithm>
#include <cctype>
#include <functional>

#include "platform/core/text.h"
#include "platform/ui/prompter.h"
#include "plrin/domain/items/bundle_queues.h"
#include "plrin/domain/stock/stock_service.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/field_navigator.h"
#include "plrin/frame/sort_header.h"
#include "plrin/items/frame_services.h"
#include "plrin/items/item_form.h"
#include "suite/plrdata/globals.h"

namespace plr::in::detail {
namespace {

using plrdata::Access;
using plrdata::INM;

constexpr int kVendorForm = 5;
constexpr int kConversionForm = 6;
constexpr int kComponentForm = 7;
constexpr int kNoteForm = 8;
constexpr int kDropListForm = 9;

ui::BindingPtr Constant(core::Value v) {
  return std::make_shared<ui::ValueBinding>(std::move(v));
}

// A conversion factor as plain decimal text: 12 -> "12", 0.5 -> "0.5".
std::string FactorText(double factor) {
  try {
    return core::Decimal::FromDouble(factor, 6).ToText();
  } catch (const core::DecimalOverflow&) {
    return "?";
  }
}

// The category box: typing a value that is not in the list offers the drop-list form, but not while
// OK accepts every field.
class CategoryCombo : public ui::FileDropCombo {
 public:
  using ui::FileDropCombo::FileDropCombo;
  ui::Level TakeEvent(const ui::Event& e) override {
    if (e.kind == ui::EventKind::kAccepted && e.control == control_ && wm_.window().acceptAll) {
      return ui::Level::kBenign;
    }
    return FileDropCombo::TakeEvent(e);
  }
};

// The step locator of a list of the item's rows (vendor prices by vendor, conversions by purchase
// unit): a typed character moves to the first of the item's rows whose field is at or after it (a
// number field takes digits only). Once a column order is chosen in the list's sort header, the
// character locates on that order's first column instead.
class ItemRowsLocator : public ui::Locator {
 public:
  ItemRowsLocator(ui::BindingPtr itemId, bool numeric) : itemId_(std::move(itemId)), numeric_(numeric) {}
  // Whether a column order is chosen (set when the sort header exists).
  std::function<bool()> columnOrder;

  bool TakeKey(ui::Browse& browse, ui::KeyCode key) override {
    const char c = ui::KeyChar(key);
    if (c == 0) return false;
    if (columnOrder && columnOrder()) {
      browse.Locate({core::Value(std::string(1, c))});
      return true;
    }
    if (numeric_) {
      if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
      browse.Locate({itemId_->Get(), core::Value(std::int64_t{c - '0'})});
    } else {
      browse.Locate({itemId_->Get(), core::Value(std::string(1, c))});
    }
    return true;
  }

 private:
  ui::BindingPtr itemId_;
  bool numeric_;
};

}  // namespace

// The sales prices, edited in place: the level must be 1 to 255 and not already priced for the item.
class PriceEditor : public ui::EditInPlace {
 public:
  PriceEditor(ItemFormWindow& form, ui::Browse& browse, ui::FormFile& file)
      : EditInPlace(form, browse, file), form_(form) {}

  // The level typed into the editor, kept apart from the BYTE field so that no value wraps.
  ui::BindingPtr LevelBinding() {
    return std::make_shared<ui::FunctionBinding>(
        [this]() -> core::Value {
          if (pending_ && plrdata::INP.RecordID == editing_) return entry_;
          return core::Decimal(static_cast<int>(plrdata::INP.Level));
        },
        [this](const core::Value& v) {
          if (!pending_) editing_ = plrdata::INP.RecordID;
          entry_ = ui::ValueDecimal(v);
          pending_ = true;
        });
  }
  // The level the row shows: the one being typed for the row being edited.
  int ShownLevel() const {
    if (pending_ && plrdata::INP.RecordID == editing_) {
      const long long v = entry_.ToInt64();
      return static_cast<int>(std::clamp<long long>(v, -99999, 99999));
    }
    return plrdata::INP.Level;
  }

  ui::Level TakeEvent(const ui::Event& e) override {
    const ui::Level l = EditInPlace::TakeEvent(e);
    if (!active()) pending_ = false;
    return l;
  }

 protected:
  bool SaveRow() override {
    ui::Window& w = wm_.window();
    for (const auto& [column, id] : controls_) {
      if (!w.Update(id)) return EditInPlace::SaveRow();  // reports the value that is not valid
    }
    const core::Decimal level = pending_ && plrdata::INP.RecordID == editing_
                                    ? entry_
                                    : core::Decimal(static_cast<int>(plrdata::INP.Level));
    if (level.Normalized().scale() != 0 || level < core::Decimal(1) || level > core::Decimal(255)) {
      ui::Message("The price level must be a whole number from 1 to 255.", "Invalid Price Level",
                  ui::MessageIcon::kExclamation);
      FocusColumn(1);
      return false;
    }
    const auto levelNumber = static_cast<std::uint8_t>(level.ToInt64());
    if (LevelTaken(levelNumber)) {
      ui::Message("Item " + plrdata::INP.ItemID.str() + " already has a price for level " +
                      std::to_string(levelNumber) + ".",
                  "Duplicate Price Level", ui::MessageIcon::kExclamation);
      FocusColumn(1);
      return false;
    }
    plrdata::INP.Level = levelNumber;
    pending_ = false;
    const bool inserting = request_ == ui::request::kInsert;
    if (!EditInPlace::SaveRow()) return false;
    pending_ = false;
    if (inserting) form_.created().prices.push_back(plrdata::INP.RecordID);
    return true;
  }

 private:
  // Another price row of the item has this level.
  bool LevelTaken(std::uint8_t level) const {
    plrdata::INPRICERecord row;
    data::FileManager prices(plrdata::INPRICESchema(), row);
    row.ItemID = plrdata::INP.ItemID;
    row.Level = level;
    prices.SetPrefix("KeyItemLevel", 2);
    while (prices.TryNext() == data::Status::kOk) {
      if (row.RecordID != plrdata::INP.RecordID) return true;
    }
    return false;
  }

  ItemFormWindow& form_;
  core::Decimal entry_;
  bool pending_ = false;
  std::uint32_t editing_ = 0;
};

// (Made here, where the price editor is complete.)
ItemFormWindow::ItemFormWindow() : WindowManager("UpdateINMaster") {}

ItemFormWindow::~ItemFormWindow() = default;

void ItemFormWindow::SetUpLists() {
  ui::Window& w = window();
  const auto& inm = plrdata::INMASTERSchema();
  const ui::BindingPtr itemId = Bind(inm, "ItemID", &INM);
  auto make = [&](ChildList& list, data::FileManager& file, const char* control) {
    list.view = std::make_unique<data::View>(file);
    list.source = std::make_unique<ui::ViewRowSource>(*list.view);
    list.browse = std::make_unique<ChildBrowse>(*this, Id(control), *list.source);
    list.browse->AddResetField(itemId);
  };
  auto field = [](const data::FileSchema& schema, const char* name, void* buffer) {
    return Bind(schema, name, buffer);
  };

  // Sales prices by level, edited in place.
  {
    const auto& s = plrdata::INPRICESchema();
    make(prices_, Access.INPRICE, "?LISTPRICELEVEL");
    auto& b = *prices_.browse;
    b.AddField(field(s, "Level", &plrdata::INP));
    b.AddField(ui::BindVar(levelDescription_));
    b.AddField(field(s, "Price", &plrdata::INP));
    b.AddSortOrder("KeyItemID");
    b.AddRange("INP:ItemID", itemId);
    b.SetButtons(Id("?INSERTPRICELEVEL"), Id("?CHANGEPRICELEVEL"), Id("?DELETEPRICELEVEL"));
    priceFile_ = std::make_unique<ui::FileManagerRecord>(Access.INPRICE);
    priceEditor_ = std::make_unique<PriceEditor>(*this, b, *priceFile_);
    b.compute = [this] { levelDescription_ = PriceLevelName(priceEditor_->ShownLevel()); };
    auto level = std::make_unique<ui::EditEntry>();
    level->field = priceEditor_->LevelBinding();
    level->picture = "@n3b";
    level->align = 'R';
    priceEditor_->AddEditor(1, std::move(level));
    auto price = std::make_unique<ui::EditEntry>();
    price->field = field(s, "Price", &plrdata::INP);
    price->picture = "@n-17.4";
    price->align = 'R';
    priceEditor_->AddEditor(3, std::move(price));
  }
  // Purchase-unit conversions.
  {
    const auto& s = plrdata::INCNVRTSchema();
    make(conversions_, Access.INCNVRT, "?LISTCONVERSIONS");
    auto& b = *conversions_.browse;
    b.AddField(field(s, "PurchaseUnit", &plrdata::INC));
    b.AddField(ui::BindVar(conversionDescription_));
    conversions_.locator = std::make_unique<ItemRowsLocator>(itemId, false);
    b.AddSortOrder("KeyItemUnit", conversions_.locator.get());
    b.AddRange("INC:ItemID", itemId);
    b.AddResetField(Bind(inm, "Unit", &INM));
    b.compute = [this] {
      conversionDescription_ =
          std::string(core::Utf8Prefix(FactorText(plrdata::INC.ConversionFactor) + " " + INM.Unit.str() +
                                           " per " + plrdata::INC.PurchaseUnit.str(),
                                       40));
    };
    b.SetButtons(Id("?INSERTCONVERSION"), Id("?CHANGECONVERSION"), Id("?DELETECONVERSION"));
    b.SetAskProcedure(kConversionForm);
  }
  // Vendor prices with the vendors' names.
  {
    const auto& s = plrdata::INVENDORSchema();
    make(vendors_, Access.INVENDOR, "?LISTVENDORPRICES");
    vendors_.view->Join(Access.APVENDOR, {{"APV:VendorID", "INV:VendorID"}}, data::JoinKind::kOuter);
    auto& b = *vendors_.browse;
    b.AddField(field(s, "VendorID", &plrdata::INV));
    b.AddField(field(plrdata::APVENDORSchema(), "VendorName", &plrdata::APV));
    b.AddField(field(s, "Priority", &plrdata::INV));
    b.AddField(field(s, "Price", &plrdata::INV));
    b.AddField(field(s, "PurchaseUnit", &plrdata::INV));
    b.AddField(field(s, "Catalog", &plrdata::INV));
    b.AddField(field(s, "MinimumOrder", &plrdata::INV));
    vendors_.locator = std::make_unique<ItemRowsLocator>(itemId, true);
    b.AddSortOrder("KeyItemVendor", vendors_.locator.get());
    b.AddRange("INV:ItemID", itemId);
    b.SetButtons(Id("?INSERTVENDORPRICE"), Id("?CHANGEVENDORPRICE"), Id("?DELETEVENDORPRICE"));
    b.SetAskProcedure(kVendorForm);
  }
  // Stock by location and area (read only).
  {
    const auto& s = plrdata::INITEMSchema();
    make(stock_, Access.INITEM, "?LIST:2");
    auto& b = *stock_.browse;
    b.AddField(ui::BindVar(defaultMark_));
    b.AddField(field(s, "LocationID", &plrdata::INI));
    b.AddField(field(s, "BinID", &plrdata::INI));
    b.AddField(field(s, "Quantity", &plrdata::INI));
    b.AddField(field(s, "Committed", &plrdata::INI));
    b.AddField(ui::BindVar(stockAvailable_));
    b.AddSortOrder("KeyItemID");
    b.AddRange("INI:ItemID", itemId);
    b.AddResetField(Bind(inm, "Location", &INM));
    b.AddResetField(Bind(inm, "Bin", &INM));
    b.compute = [this] {
      const bool home = plrdata::INI.LocationID == INM.Location && plrdata::INI.BinID == INM.Bin;
      defaultMark_.assign(home ? 1 : 0, '*');
      const domain::StockLevel stock{plrdata::INI.Quantity.value(), plrdata::INI.Committed.value()};
      stockAvailable_ = stock.available();
    };
  }
  // Assembly components with their descriptions.
  {
    const auto& s = plrdata::INASMBLYSchema();
    make(components_, Access.INASMBLY, "?LISTASSEMBLYITEMS");
    componentFile_ = std::make_unique<data::FileManager>(plrdata::INMASTERALIASSchema(), componentItem_);
    auto& b = *components_.browse;
    b.AddField(field(s, "MemberItemID", &plrdata::INA));
    b.AddField(ui::BindVar(componentDescription_));
    b.AddField(field(s, "Quantity", &plrdata::INA));
    b.AddField(field(s, "UnitName", &plrdata::INA));
    b.AddSortOrder("KeyItemID");
    b.AddRange("INA:ItemID", itemId);
    b.compute = [this] {
      componentItem_.ItemID = plrdata::INA.MemberItemID;
      componentDescription_ = componentFile_->TryFetch("KeyItemID") == data::Status::kOk
                                  ? componentItem_.Description.str()
                                  : std::string();
    };
    b.SetButtons(Id("?INSERTASSEMBLYITEM"), Id("?CHANGEASSEMBLYITEM"), Id("?DELETEASSEMBLYITEM"));
    b.SetAskProcedure(kComponentForm);
  }
  // Notes of the item, with their tags.
  {
    const auto& s = plrdata::NOTESSchema();
    make(notes_, Access.NOTES, "?LISTNOTES");
    w.Ctl("?LISTNOTES").iconTable = {"", "~Checkoff.ico", "~Checkon.ico"};
    auto& b = *notes_.browse;
    b.AddField(ui::BindVar(tagMark_));
    b.AddField(field(s, "Date", &plrdata::NOTE));
    b.AddField(field(s, "Heading", &plrdata::NOTE));
    b.AddField(field(s, "Note", &plrdata::NOTE));
    b.AddSortOrder("KeyEntityID");
    b.AddRange("NOTE:Filename", Constant(std::string("INMaster")));
    b.AddRange("NOTE:EntityID", itemId);
    b.compute = [this] {
      const auto id = static_cast<std::int32_t>(plrdata::NOTE.RecordID);
      const bool tagged =
          std::find(plrdata::TAGQUE2.begin(), plrdata::TAGQUE2.end(), id) != plrdata::TAGQUE2.end();
      tagMark_.assign(tagged ? 1 : 0, '*');
    };
    b.decorate = [this](ui::ListRow& row) {
      if (!row.cells.empty()) row.cells[0].icon = tagMark_.empty() ? 1 : 2;
    };
    b.SetButtons(Id("?INSERTNOTE"), Id("?CHANGENOTE"), Id("?DELETENOTE"));
    b.SetAskProcedure(kNoteForm);
  }

  SetProcedure(kVendorForm, [this] {
    RunChildForm("UpdateINVendor", &created_.vendors, [] { return plrdata::INV.RecordID; });
  });
  SetProcedure(kConversionForm, [this] {
    RunChildForm("UpdateINCnvrt", &created_.conversions, [] { return plrdata::INC.RecordID; });
  });
  SetProcedure(kComponentForm, [this] {
    RunChildForm("UpdateINAsmbly", &created_.components, [] { return plrdata::INA.RecordID; });
  });
  SetProcedure(kNoteForm, [this] {
    RunChildForm("UPDATENOTES", &created_.notes, [] { return plrdata::NOTE.RecordID; });
  });
  SetProcedure(kDropListForm, [this] {
    plrdata::REPORTFILTER = "INM Category";
    RunChildForm("UPDATEDROPLIST", nullptr, nullptr);
  });
}

void ItemFormWindow::SetUpListHelpers() {
  sizer_ = std::make_unique<ListColumnAutoSizer>(*this);
  sizer_->Init();
  for (ChildList* list : {&prices_, &conversions_, &vendors_, &stock_, &components_, &notes_}) {
    sizer_->AddListBox(list->browse->listControl());
  }
  // Every list but the prices sorts by its column headers.
  const struct {
    ChildList* list;
    std::vector<std::string> fields;
  } sorted[] = {
      {&conversions_, {"INC:PurchaseUnit", ""}},
      {&vendors_,
       {"INV:VendorID", "APV:VendorName", "INV:Priority", "INV:Price", "INV:PurchaseUnit", "INV:Catalog",
        "INV:MinimumOrder"}},
      {&stock_, {"", "INI:LocationID", "INI:BinID", "INI:Quantity", "INI:Committed", ""}},
      {&components_, {"INA:MemberItemID", "", "INA:Quantity", "INA:UnitName"}},
      {&notes_, {"", "NOTE:Date", "NOTE:Heading", "NOTE:Note"}},
  };
  for (const auto& s : sorted) {
    auto header = std::make_unique<BrowseSortHeader>(*this, *s.list->browse);
    header->Init(s.fields, s.list->view.get());
    header->USESORTCOLORS = 0;
    if (auto* locator = dynamic_cast<ItemRowsLocator*>(s.list->locator.get())) {
      locator->columnOrder = [h = header.get()] { return !h->GetSortString().empty(); };
    }
    sortHeaders_.push_back(std::move(header));
  }
}

void ItemFormWindow::SetUpCategory() {
  categoryView_ = std::make_unique<data::View>(Access.DROPLIST);
  categorySource_ = std::make_unique<ui::ViewRowSource>(*categoryView_);
  category_ = std::make_unique<CategoryCombo>(*this, Id("?INM:Category"), *categorySource_);
  const auto& s = plrdata::DROPLISTSchema();
  category_->SetOrder("KeyFieldValue");
  category_->AddRange("DPL:FieldName", Constant(std::string("INM Category")));
  category_->AddField(Bind(s, "StringVal", &plrdata::DPL));
  category_->SetTarget(Bind(plrdata::INMASTERSchema(), "Category", &INM),
                       Bind(s, "StringVal", &plrdata::DPL));
  category_->SetAskProcedure(kDropListForm);
}

// Calls a row form of a list; every row it adds for a new item is remembered, so that the rows follow
// a changed id and a cancelled item takes them with it.
void ItemFormWindow::RunChildForm(const char* procedure, std::vector<std::uint32_t>* created,
                                  std::uint32_t (*newId)()) {
  const int req = env().Request();
  const auto entry = bridge::FindProcedure(procedure);
  if (!entry) {
    env().SetRequest(ui::request::kNone);
    env().SetResponse(ui::response::kCancelled);
    return;
  }
  if (req == ui::request::kInsert && std::string_view(procedure) == "UPDATENOTES") {
    plrdata::JOBFIELD = "INMaster";
    plrdata::REPORTFILTER = INM.ItemID.str();
  }
  // "Add Parts" of the component form writes several rows: each of them is tracked.
  const bool components = std::string_view(procedure) == "UpdateINAsmbly";
  if (components) PartsWrittenQ.clear();
  entry();
  if (req == ui::request::kInsert && env().Response() == ui::response::kCompleted && created && newId) {
    if (components && !PartsWrittenQ.empty()) {
      created->insert(created->end(), PartsWrittenQ.begin(), PartsWrittenQ.end());
    } else {
      created->push_back(newId());
    }
  }
  if (components) PartsWrittenQ.clear();
}

// A new item's id was changed after its lists wrote rows: the rows follow the id.
void ItemFormWindow::RekeyCreatedRows() {
  const std::string id = INM.ItemID.str();
  if (core::CompareText(id, snapshotItem_) == 0) return;
  if (!created_.Empty()) {
    if (!domain::RekeyCreatedRows(created_, id)) {
      bridge::ShowLastFileError("Saving INPrice");
      INM.ItemID = snapshotItem_;
      window().Display(Id("?INM:ItemID"));
      return;
    }
    // The lists may have followed the id before its rows did.
    for (ChildList* list : {&prices_, &conversions_, &vendors_, &components_, &notes_}) {
      if (list->browse) list->browse->ResetFromFile();
    }
  }
  snapshotItem_ = id;
}

}  // namespace plr::in::detail
