// UpdateINMaster: the item form "Inventory Item Entry" (declarations shared by its source files).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/edit_in_place.h"
#include "platform/ui/file_drop.h"
#include "platform/ui/window_manager.h"
#include "plrin/domain/items/item_rules.h"
#include "plrin/domain/items/item_save.h"
#include "plrin/domain/items/photo.h"
#include "plrin/frame/text_case.h"
#include "plrin/items/item_common.h"
#include "suite/plrdata/access.h"

namespace plr::in {
class BrowseSortHeader;
class FieldNavigator;
class ListColumnAutoSizer;
}  // namespace plr::in

namespace plr::in::detail {

// The item record of the form. Its writes are the domain's (domain::InsertItem, domain::MergeItem):
// a change writes only what the form changed, onto the row as it is stored now, and is refused when
// another user changed a field the form changed too.
class ItemRecordFile : public ui::FormFile {
 public:
  std::string Label() const override { return "INMaster"; }
  bool Prime(bool suppressClear, std::string* error) override;
  void CancelPrime() override;
  void TakeSnapshot() override;
  Result Insert(std::string* error) override;
  Result Update(std::string* error) override;
  Result Delete(std::string* error) override;
  bool Reload() override;

  // The item as the form read it (change, delete, view).
  const plrdata::INMASTERRecord& asRead() const { return asRead_; }
  // Whether the form's item differs from the item as read, in the fields the form edits.
  bool Changed() const;
  // The item was written: the form shows it as stored and takes it as read.
  void Saved(const plrdata::INMASTERRecord& stored);

 private:
  plrdata::INMASTERRecord asRead_;
};

// A list of the form over one file of the item's rows.
class ChildBrowse : public ui::Browse {
 public:
  using ui::Browse::Browse;
  // Computes a row's derived values (the record buffers hold the row) before its cells are formatted,
  // and adjusts the cells afterwards.
  std::function<void()> compute;
  std::function<void(ui::ListRow&)> decorate;
  void SetQueueRecord(ui::ListRow& row) override {
    if (compute) compute();
    Browse::SetQueueRecord(row);
    if (decorate) decorate(row);
  }
};

struct ChildList {
  std::unique_ptr<data::View> view;
  std::unique_ptr<ui::ViewRowSource> source;
  std::unique_ptr<ChildBrowse> browse;
  std::unique_ptr<ui::Locator> locator;  // the list's step locator, where it has one
};

class PriceEditor;

class ItemFormWindow : public ui::WindowManager {
 public:
  ItemFormWindow();
  ~ItemFormWindow() override;

  ui::Level Init() override;
  ui::Level Kill() override;
  void BindControls() override;
  void PrimeFields() override;
  ui::Level TakeEvent() override;
  ui::Level TakeWindowEvent() override;
  ui::Level TakeAccepted() override;
  void Reset(bool force) override;

  // --- used by the lists ---
  domain::CreatedRows& created() { return created_; }
  bool Adding() const { return request() == ui::request::kInsert; }

 protected:
  bool SaveRecord() override;

 private:
  // Set-up (item_form.cpp).
  void ReadSystemRecord();
  void ReadPrompts();
  void TakeSnapshots();
  void ApplyTabRights();
  void SetTitle();
  void FillDescriptions();
  void ShowExemptState();
  void ShowSerialState();
  void ShowCostEditors();
  void ShowPromptEditors();
  void LayOutAssemblyTab();
  // How the controls follow the window's size (the resizer's strategies).
  void SetResizeStrategies();
  void PressAddOfCurrentTab();
  void ApplyTextCases();
  // Photograph (item_form.cpp).
  void LoadPhoto();
  void ShowPhoto(bool fromFile);
  void HidePhoto();
  void ChoosePhotoFile();
  void OpenPhoto();
  // Lists (item_form_lists.cpp).
  void SetUpLists();
  void SetUpCategory();
  void SetUpListHelpers();
  void RunChildForm(const char* procedure, std::vector<std::uint32_t>* created, std::uint32_t (*newId)());
  void RekeyCreatedRows();
  // Saving (item_save.cpp).
  bool Validate();
  bool Refuse(const std::string& text, const std::string& title, const char* focus);
  domain::ItemSaveInput SaveInput() const;
  bool DeleteItem();
  void RemoveCreatedRows();

  ItemRecordFile record_;
  ItemRights rights_;
  domain::CreatedRows created_;  // rows the lists wrote for a new item
  std::string costingMethod_;
  std::string inventoryAccount_;
  std::vector<SalesPrice> salesSnapshot_;
  std::vector<VendorPrice> vendorSnapshot_;
  std::string snapshotItem_;  // the item id the lists last wrote their rows under (new items)

  // Values of the window.
  core::Dec<15, 4> quantityAvailable_;
  std::string tabTitle_;
  std::string accountDescription_, incomeAccountDescription_, locationDescription_, binDescription_;
  std::uint8_t editLastCost_ = 0, editAverageCost_ = 0, editPrompts_ = 0, entryWizard_ = 0;
  core::Dec<15, 2> bundleTotal_;
  std::vector<std::string> tabTitles_;

  // Photograph.
  std::string photoFile_;
  bool photoChanged_ = false;
  TempPicture photoTemp_;

  // Lists.
  ChildList prices_, conversions_, vendors_, stock_, components_, notes_;
  std::unique_ptr<PriceEditor> priceEditor_;
  std::unique_ptr<ui::FormFile> priceFile_;
  std::unique_ptr<data::View> categoryView_;
  std::unique_ptr<ui::ViewRowSource> categorySource_;
  std::unique_ptr<ui::FileDropCombo> category_;
  std::string levelDescription_;
  std::string conversionDescription_;
  std::string defaultMark_;
  core::Dec<15, 4> stockAvailable_;
  std::string componentDescription_;
  std::string tagMark_;
  plrdata::INMASTERRecord componentItem_;
  std::unique_ptr<data::FileManager> componentFile_;

  // Frame helpers: Enter and arrow keys between fields, column fitting, header sorting.
  std::unique_ptr<FieldNavigator> navigator_;
  std::unique_ptr<ListColumnAutoSizer> sizer_;
  std::vector<std::unique_ptr<BrowseSortHeader>> sortHeaders_;
  TextCaseMenu textCase_{*this};  // the Ctrl+click case menu of the text fields
};

}  // namespace plr::in::detail
