// SortHeader: ordering a list by clicks on its column headers.
//
// A plain click orders by the column, a second click on it reverses the direction; Ctrl+click adds
// columns (or reverses one already chosen); Shift+click returns to the list's own order. The sorted
// columns' headers get a marker ("Item ID[+]" alone, "Description[-2]" as second of several), the
// last chosen column takes the sort colours, and the choice becomes order terms
// ("+UPPER(INM:ITEMID),-INM:ONORDER") handed to ApplyOrder, which the list procedure supplies. The
// terms go to the browse's order (a view's order terms), never into SQL text.
//
//   class ItemSortHeader : public in::BrowseSortHeader { using BrowseSortHeader::BrowseSortHeader; };
//   ItemSortHeader sortHeader(*this, browse);   // after the browse is set up
//   sortHeader.Init({"INM:ItemID", "INM:Description", "INM:OnHand"}, &view);
//   sortHeader.USESORTCOLORS = 0;               // where the list's Part says so
//
// Init registers the header with the window manager, which hands it every event before the
// procedure's own handling; Kill runs when the window closes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/colour.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/event_hook.h"

namespace plr::data {
class View;
}
namespace plr::ui {
class Browse;
}

namespace plr::in {

class SortHeader {
 public:
  // Kinds of header click (LASTKEYCODE).
  static constexpr std::int32_t kPlainClick = 1;
  static constexpr std::int32_t kCtrlClick = 513;
  static constexpr std::int32_t kShiftClick = 257;
  static constexpr core::Colour kHeaderSortColour = 10526303;
  static constexpr core::Colour kColumnSortColour = 15128749;

  struct HeaderRow {
    std::string LISTHEADERTEXT;  // the column's header text as the window defines it
    std::int32_t FIELDNO = 0;    // the row field shown in the column (1-based)
  };
  struct SortRow {
    std::int32_t LISTSORTCOLUMN = 0;      // column number
    std::int32_t PREVLISTSORTCOLUMN = 0;  // the same, negative when descending
  };

  SortHeader(ui::WindowManager& manager, int listControl);
  virtual ~SortHeader();
  SortHeader(const SortHeader&) = delete;
  SortHeader& operator=(const SortHeader&) = delete;

  // Sets the header up once (later calls do nothing): `rowFields` names the row field of each list
  // column in column order ("INM:ItemID"; "" for a column computed per row); `view` is the list's
  // view (nullptr: every named column is sortable).
  void Init(std::vector<std::string> rowFields, const data::View* view);
  // Handles a header click on this list: true when the event was one (and has been handled).
  bool TakeEvent(const ui::Event& event);
  // Sets no alert (header clicks always reach the window).
  void SetAlerts() {}
  // Forgets the chosen order: design headers, no sort colours, empty sort queue.
  void ClearSort();
  // The chosen order: the sorted columns' field names in upper case, in priority order, joined by
  // ",", a descending one preceded by "-" ("INM:ITEMID,-INM:ONORDER"); empty when none.
  std::string GetSortString() const;
  void Kill();

  // --- virtual operations ---
  virtual std::string OrderTerm(std::string_view sign, std::string_view field, std::string_view picture);
  // Applies an order expression to the list; empty: the list's own order.
  virtual void ApplyOrder(const std::string& expression) = 0;
  virtual bool IsSortable(std::string_view field);
  virtual bool CanReverse(std::string_view /*field*/) { return true; }
  virtual void SetHeaderColors(int signedColumn);
  virtual void InitHook(const std::vector<std::string>& /*rowFields*/, const data::View* /*view*/) {}

  // --- state and options (as the class names them) ---
  std::vector<HeaderRow> QUEUELISTHEADER;
  std::vector<SortRow> QUEUELISTSORT;
  std::int32_t LISTCONTROL = 0;
  std::uint8_t INITED = 0;
  std::int16_t SORTORDER = 0;
  std::int16_t PREVSORTORDER = 0;
  std::uint8_t FORCECHANGESIGNORDER = 0;
  std::int32_t LASTKEYCODE = kPlainClick;
  const data::View* VIEW = nullptr;
  std::uint8_t DISABLENONVIEWCOLUMNS = 1;
  std::uint8_t NOCASE = 1;
  std::uint8_t USEPICTUREFORCASE = 0;
  std::uint8_t MULTIPLECOLUMNS = 1;
  std::uint8_t USESORTCOLORS = 1;
  core::Colour HDRSORTBACKCOLORASC = kHeaderSortColour;
  core::Colour COLSORTBACKCOLORASC = kColumnSortColour;
  core::Colour HDRSORTBACKCOLORDEC = kHeaderSortColour;
  core::Colour COLSORTBACKCOLORDEC = kColumnSortColour;

 protected:
  ui::WindowManager& manager() { return wm_; }

 private:
  void TakeHeaderClick(int column);
  void ApplySort();
  void RestoreHeaders();
  bool ColumnShown(int column) const;
  std::string FieldOf(int column) const;
  ui::Control& List();

  ui::WindowManager& wm_;
  EventHook<SortHeader> hook_;
  bool registered_ = false;
  std::vector<std::string> rowFields_;
};

// The sort header of a list procedure's browse: a non-empty expression replaces the browse's sort
// order (its locator then works on the expression's first column), an empty one restores the
// browse's own sort order and reloads the list.
class BrowseSortHeader : public SortHeader {
 public:
  BrowseSortHeader(ui::WindowManager& manager, ui::Browse& browse);
  void ApplyOrder(const std::string& expression) override;

 protected:
  ui::Browse& browse() { return browse_; }

 private:
  ui::Browse& browse_;
};

}  // namespace plr::in
