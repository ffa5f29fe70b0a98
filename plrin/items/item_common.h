// Pieces the item windows share: the level-1 selling price, price level names, the settings kept in
// "Pallaro.ini", the user's item rights, stored list formats and the photograph panel of the item lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/decimal.h"
#include "platform/data/file_manager.h"
#include "platform/ui/browse.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "plrin/domain/items/photo.h"
#include "plrin/frame/list_send_to.h"
#include "plrin/frame/record_binding.h"
#include "suite/plrdata/schemas.h"

namespace plr::in {

// Reads the price of level 1 of items, and other rows by key, through managers of its own so that the
// thread's record buffers are left alone.
class PriceReader {
 public:
  PriceReader();
  // The level-1 price of an item; 0 when it has none.
  core::Decimal Level1Price(std::string_view itemId);

 private:
  plrdata::INPRICERecord row_;
  data::FileManager file_;
};

// The name of a price level: the "PriceLevels" row of POLIMITS whose title is the level written as
// plain digits; "Level <n> Price" when there is none.
std::string PriceLevelName(int level);

// The "Brookfax Pallaro" entries of "Pallaro.ini" that the item lists keep.
inline constexpr const char* kSuiteSection = "Brookfax Pallaro";
// "INImages": the number stored, 0 when missing.
std::uint8_t ReadDisplayImage();
// "INItems": the number stored; 0 when missing; 1 when present but empty.
std::uint8_t ReadIncludeInactive();
void WriteListSettings(std::uint8_t displayImage, std::uint8_t includeInactive);

// The current user's item rights, read from USERFILE by USERID through a manager of its own. A user
// record that cannot be read gives no rights: read-only and no item maintenance.
struct ItemRights {
  bool userFound = false;
  bool readOnly = true;        // INREADONLY, or no user record
  bool maintainItems = false;  // USR:MaintainItems
  std::string tabRights;       // USR:ItemTabRights
  // Refuses a change of the item file with the read-only or the access message; true = may change.
  bool MayChange() const;
};
// Reads the rights; `notice` shows the file error notice " Getting User Record" on failure.
ItemRights ReadItemRights(bool notice);

// "Send List Contents To..." of an item list: makes the browse hold every row, then opens the list
// export titled "Inventory Items" with the sort text, no column totals over the first `columns`
// columns, the item lists' total colours and the default file "Brookfax\Item Price File" in the
// application data folder.
void SendItemListContents(ui::Browse& browse, int list, std::size_t columns, const std::string& sortOrder);

// The column format of a list kept per user (LBFMT) or in a settings file: only the column widths are
// taken from it, and only when its columns are those of the design (same count, headers and
// pictures). Answers whether it was applied.
bool ApplyStoredListFormat(ui::Control& list, std::string_view stored);
// The user's LBFMT format of a list ("" when none), and storing it (insert or update; nothing in a
// read-only session).
std::string ReadUserListFormat(std::string_view listName);
void WriteUserListFormat(std::string_view listName, std::string_view format);

// The photograph panel of an item list: shows the highlighted item's stored photograph from a private
// temporary file, fitted into the picture control's design box and centred on it; the region over it
// opens the picture with the desktop's viewer. The box keeps its place beside the region, which the
// window's resizer moves (the picture itself is left out of the resizing).
class PhotoPanel {
 public:
  PhotoPanel(ui::WindowManager& manager, int image, int region);
  // Shows the photograph of an item (nothing shown when it has none).
  void Show(std::string_view itemId);
  void Hide();
  // Centres the picture shown on its box again (after the window was laid out anew); a hidden
  // picture control takes the box.
  void Place();
  // The region was clicked: opens the shown picture (an image file of our own) with the desktop's viewer.
  void Open();
  const std::string& shownItem() const { return shownItem_; }
  bool Visible() const;
  const TempPicture& picture() const { return temp_; }

 private:
  ui::WindowManager& wm_;
  // The design box, relative to the region.
  ui::Rect Box() const;

  int image_;
  int region_;
  ui::Rect box_;
  TempPicture temp_;
  std::string shownItem_;
  bool shown_ = false;
};

}  // namespace plr::in
