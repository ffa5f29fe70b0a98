// The set-up the item lists share. The item list "Browse the Item File" and the item lookup "Select
// From the Item File" are twins over the item file's two record buffers (INMASTER, INMASTERALIAS):
// ItemBrowseWindow sets up and runs what they have in common. The items of a vendor show the same
// item columns and carry the same panels (ItemRowBrowse, ItemListPanels).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/sort_header.h"
#include "plrin/items/item_common.h"
#include "suite/plrdata/schemas.h"

namespace plr::in {

// The browse of an item list over the buffer `item` that its view reads into: per row the quantity
// available and the level-1 price are computed, and an inactive item's row is green.
class ItemRowBrowse : public ui::Browse {
 public:
  ItemRowBrowse(ui::WindowManager& manager, int list, ui::RowSource& source, plrdata::INMASTERRecord& item);

  // Adds the item columns, in order: Item ID, Description, Category, UPC, available, On Order, Unit,
  // level-1 price and, with `withCost`, Standard Cost (fields of `schema`, bound on `item`). Answers
  // the row fields of those columns for the sort header ("" for a computed column).
  std::vector<std::string> AddItemColumns(const data::FileSchema& schema, bool withCost);
  void SetQueueRecord(ui::ListRow& row) override;
  // The tips of the item columns: id, description and category, and the description over On Order
  // and Unit.
  void SetItemTips(ui::ListRow& row) const;

  core::Dec<15, 4> available;
  core::Dec<15, 2> level1Price;

 protected:
  plrdata::INMASTERRecord& item_;

 private:
  PriceReader prices_;
};

// The panels of an item list's window: the photograph of the highlighted item, the column auto-size
// and the sort header of the list (without sort colours).
class ItemListPanels {
 public:
  // After the browse is set up: `sortFields` as AddItemColumns answered them, `view` the list's view
  // and `itemColumn` its column of the item id ("INM:ItemID").
  void SetUp(ui::WindowManager& manager, ui::Browse& browse, std::vector<std::string> sortFields,
             const data::View& view, std::string itemColumn);
  bool ready() const { return photo_ != nullptr; }
  PhotoPanel& photo() { return *photo_; }
  // The chosen column order for Send To ("" when none).
  std::string SortText() const;
  // The id of the highlighted row's item ("" when no row is highlighted).
  std::string HighlightedItem() const;
  // Shows the photograph of the highlighted item when another item is highlighted than the one
  // shown, and with `retryMissing` also when the shown item has no photograph on view. True when
  // it showed one (or tried to).
  bool ShowHighlightedPhoto(bool retryMissing);
  // "Display Image" changed: the window gains the photograph's room (`wide` less `narrow`) with
  // photos, at least `wide` wide, and loses it without (the photograph then hidden), at least `narrow`
  // wide: a window at its designed width goes to `wide` and back to `narrow`, the list keeping its
  // width; the list takes the focus.
  void DisplayImageChanged(bool display, int narrow, int wide);

 private:
  ui::WindowManager* wm_ = nullptr;
  ui::Browse* browse_ = nullptr;
  const data::View* view_ = nullptr;
  std::string itemColumn_;
  std::unique_ptr<PhotoPanel> photo_;
  std::unique_ptr<ListColumnAutoSizer> sizer_;
  std::unique_ptr<BrowseSortHeader> sortHeader_;
};

// The item list and the item lookup. Each twin names its window, its buffer and whether it shows
// the standard cost; it makes its own browse and adds its own buttons and options (SetUpOwn), and
// handles its own keys and commands before the shared ones.
class ItemBrowseWindow : public ui::WindowManager {
 public:
  struct Twin {
    const char* name;               // the procedure and its window
    data::FileManager& file;        // Access.INMASTER or Access.INMASTERALIAS
    plrdata::INMASTERRecord& item;  // its record buffer
    bool withCost;                  // the Standard Cost column
    int narrowWidth;                // the window's width without photos (0: as designed)
    int wideWidth;                  // with photos
  };
  // The number of the item form for Add, Change and Delete.
  static constexpr int kFormProcedure = 1;

  explicit ItemBrowseWindow(const Twin& twin);

  ui::Level Init() override;
  void BindControls() override;
  ui::Level Kill() override;
  ui::Level TakeFieldEvent() override;
  ui::Level TakeWindowEvent() override;
  ui::Level TakeSelected() override;
  ui::Level TakeAccepted() override;
  void Reset(bool force) override;

  const ItemRights& rights() const { return rights_; }

 protected:
  virtual std::unique_ptr<ItemRowBrowse> MakeBrowse(int list) = 0;
  // After the columns, order, filter and item form are set up, before the panels: the buttons.
  virtual void SetUpOwn() = 0;
  // The locator entry shows what has been typed for the locator.
  ui::BindingPtr LocatorText();
  // "Send List Contents To...": from the first export on, the list holds every row of its view.
  void SendTo();

  const Twin twin_;
  data::View view_;
  ui::ViewRowSource source_{view_};
  ui::IncrementalLocator locator_;
  std::unique_ptr<ItemRowBrowse> browse_;
  ItemListPanels panels_;
  ItemRights rights_;
  std::string itemColumn_;
  std::size_t columns_ = 0;
  int list_ = 0;
  int narrowWidth_ = 0;
  // A forced reset shows the highlighted item's photograph again when it had none on view.
  bool retryMissingPhoto_ = false;
  std::uint8_t includeInactive_ = 0;
  std::uint8_t displayImage_ = 0;
};

}  // namespace plr::in
