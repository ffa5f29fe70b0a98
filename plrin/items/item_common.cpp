/*
 * Gives the item windows their small reads and writes of prices, rights, settings and list
 * formats, and runs the photograph panel. The database lookups fill the key fields of a private
 * record, fetch by key and fall back to a default when no row comes back; ReadItemRights also
 * replaces the shared USR buffer. The settings functions open the ini file anew on each call and
 * do nothing without a path. PhotoPanel keeps state between calls: its constructor fixes the box
 * beside the region, Show fills the temporary picture, and Place, Open and Hide work from what
 * Show left.
 */
#include "plrin/items/item_common.h"

#include <charconv>

#include "platform/core/ini.h"
#include "platform/core/text.h"
#include "platform/ui/binding.h"
#include "platform/ui/list_format.h"
#include "platform/ui/window_resizer.h"
#include "plrin/domain/items/picture_store.h"
#include "plrin/items/frame_services.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/sendto.h"

namespace plr::in {

// row_ is declared before file_, so the record is already constructed when the manager is bound to
// it; keep that order.
PriceReader::PriceReader() : file_(plrdata::INPRICESchema(), row_) {}

core::Decimal PriceReader::Level1Price(std::string_view itemId) {
  row_.ItemID = itemId;
  row_.Level = 1;
  // A failed read counts as no price too, so a caller cannot tell it from a stored price of zero.
  if (file_.TryFetch("KeyItemLevel") != data::Status::kOk) return core::Decimal();
  return row_.Price.value();
}

std::string PriceLevelName(int level) {
  plrdata::POLIMITSRecord row;
  data::FileManager limits(plrdata::POLIMITSSchema(), row);
  row.Report = "PriceLevels";
  row.ReportTitle = std::to_string(level);
  // A row that is found wins even when its CatFrom is blank; only a failed fetch gives the made-up
  // name, such as "Level 3 Price" for 3.
  if (limits.TryFetch("KeyReportTitle") == data::Status::kOk) return row.CatFrom.str();
  return "Level " + std::to_string(level) + " Price";
}

namespace {

// Reads the integer at the start of the text: "12abc" gives 12, while "abc", an empty text or a
// number too large for a long gives nothing. Leading blanks are removed first because from_chars
// does not skip them.
std::optional<long> Number(std::string_view text) {
  text = core::ClipView(text);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  long v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc()) return std::nullopt;
  return v;
}

}  // namespace

std::uint8_t ReadDisplayImage() {
  const auto path = bridge::SuiteSettingsFile("Pallaro.ini");
  if (path.empty()) return 0;
  core::IniFile ini(path);
  auto v = ini.Get(kSuiteSection, "INImages");
  if (!v) return 0;
  // Folds the number to a flag: "5" and "-1" both give 1, while "0" and text that is no number
  // give 0.
  return static_cast<std::uint8_t>(Number(*v).value_or(0) != 0 ? 1 : 0);
}

std::uint8_t ReadIncludeInactive() {
  const auto path = bridge::SuiteSettingsFile("Pallaro.ini");
  if (path.empty()) return 0;
  core::IniFile ini(path);
  auto v = ini.Get(kSuiteSection, "INItems");
  if (!v) return 0;
  // Must be tested before Number, which finds no number in an empty text and would turn this case
  // into 0.
  if (core::ClipView(*v).empty()) return 1;
  return static_cast<std::uint8_t>(Number(*v).value_or(0) != 0 ? 1 : 0);
}

void WriteListSettings(std::uint8_t displayImage, std::uint8_t includeInactive) {
  const auto path = bridge::SuiteSettingsFile("Pallaro.ini");
  if (path.empty()) return;
  core::IniFile ini(path);
  ini.Set(kSuiteSection, "INImages", displayImage ? "1" : "0");
  ini.Set(kSuiteSection, "INItems", includeInactive ? "1" : "0");
}

bool ItemRights::MayChange() const {
  // Read-only is tested first, so a user refused on both grounds sees one message.
  if (readOnly) {
    bridge::ShowReadOnlyRefusal();
    return false;
  }
  if (!maintainItems) {
    bridge::ShowItemAccessRefusal();
    return false;
  }
  return true;
}

ItemRights ReadItemRights(bool notice) {
  ItemRights rights;
  plrdata::USERFILERecord user;
  data::FileManager users(plrdata::USERFILESchema(), user);
  user.UserID = plrdata::USERID;
  // Rights are only widened once the record is found; on failure the struct keeps its refusing
  // defaults and USR is left as it was.
  if (users.TryFetch("KeyUserID") == data::Status::kOk) {
    rights.userFound = true;
    rights.readOnly = plrdata::INREADONLY != 0;
    rights.maintainItems = user.MaintainItems != 0;
    rights.tabRights = user.ItemTabRights.str();
    // The thread's buffer holds the current user as other procedures expect it.
    plrdata::USR = user;
  } else if (notice) {
    bridge::ShowLastFileError("Getting User Record");
  }
  return rights;
}

bool ApplyStoredListFormat(ui::Control& list, std::string_view stored) {
  if (core::ClipView(stored).empty()) return false;
  auto parsed = ui::ListFormat::Parse(stored);
  if (!parsed) return false;
  auto& design = list.format.columns;
  const auto& mine = parsed->columns;
  if (mine.size() != design.size() || parsed->groups.size() != list.format.groups.size()) return false;
  // Every column is checked before a width is changed, so a refused format leaves the list exactly
  // as designed.
  for (std::size_t i = 0; i < design.size(); ++i) {
    if (mine[i].header != design[i].header || mine[i].picture != design[i].picture) return false;
    if (mine[i].width < 0 || mine[i].width > 2000) return false;
  }
  for (std::size_t i = 0; i < design.size(); ++i) design[i].width = mine[i].width;
  // The text is rebuilt from the design with its new widths; the stored text itself never reaches
  // the control.
  list.formatText = list.format.ToString();
  return true;
}

std::string ReadUserListFormat(std::string_view listName) {
  plrdata::LBFMTRecord row;
  data::FileManager formats(plrdata::LBFMTSchema(), row);
  row.UserID = plrdata::USERID;
  row.ListBox = listName;
  // The empty answer is refused by ApplyStoredListFormat, so such a list keeps its design widths.
  if (formats.TryFetch("KeyUserListBox") != data::Status::kOk) return {};
  return row.Format.str();
}

void WriteUserListFormat(std::string_view listName, std::string_view format) {
  // A read-only session writes nothing (its company may not be writable at all).
  if (plrdata::INREADONLY != 0) return;
  plrdata::LBFMTRecord row;
  data::FileManager formats(plrdata::LBFMTSchema(), row);
  row.UserID = plrdata::USERID;
  row.ListBox = listName;
  if (formats.TryFetch("KeyUserListBox") == data::Status::kOk) {
    row.Format = format;
    if (formats.TryUpdate() != data::Status::kOk) bridge::ShowLastFileError("Saving LBFmt");
    return;
  }
  // Drops what the failed fetch left in the record, which is why both key fields are set again
  // before the insert.
  formats.Clear();
  row.UserID = plrdata::USERID;
  row.ListBox = listName;
  row.Format = format;
  if (formats.TryInsert() != data::Status::kOk) bridge::ShowLastFileError("Inserting LBFmt");
}

// --- photograph panel ---

PhotoPanel::PhotoPanel(ui::WindowManager& manager, int image, int region)
    : wm_(manager), image_(image), region_(region) {
  const ui::Window& w = wm_.window();
  // Control numbers start at 1 and the definition's vector at 0. With the picture designed at x
  // 120 and the region at x 100, box_.x becomes 20.
  const ui::Rect& design = w.definition().controls[static_cast<std::size_t>(image_ - 1)].at;
  const ui::Rect& around = w.definition().controls[static_cast<std::size_t>(region_ - 1)].at;
  box_ = {design.x - around.x, design.y - around.y, design.width, design.height};
  if (ui::WindowResizer* resizer = wm_.resizer()) resizer->SetStrategy(image_, ui::WindowResizer::kLeftOut);
}

ui::Rect PhotoPanel::Box() const {
  const ui::Rect& around = wm_.window().Ctl(region_).at;
  return {around.x + box_.x, around.y + box_.y, box_.width, box_.height};
}

void PhotoPanel::Place() {
  const ui::Rect box = Box();
  ui::Control& image = wm_.window().Ctl(image_);
  // A shown picture keeps its fitted size and only moves: in a box at x 320, 100 wide, a picture
  // 60 wide goes to x 340.
  if (shown_) {
    image.at.x = box.x + box.width / 2 - image.at.width / 2;
    image.at.y = box.y + box.height / 2 - image.at.height / 2;
  } else {
    image.at = box;  // in its box until a picture is shown
  }
  wm_.window().Touch();
}

void PhotoPanel::Hide() {
  ui::Window& w = wm_.window();
  w.Hide(image_);
  // The control lets go of the file name before temp_ is cleared below.
  w.Ctl(image_).icon.clear();
  w.Ctl(region_).tip.clear();
  w.Ctl(region_).cursor.clear();
  temp_.Clear();
  shown_ = false;
  shownItem_.clear();
}

bool PhotoPanel::Visible() const {
  return shown_;
}

void PhotoPanel::Show(std::string_view itemId) {
  Hide();
  // Kept even when no photograph is found, so shownItem() names the item last asked for, not one
  // with a picture.
  shownItem_ = std::string(itemId);
  const StoredPhoto photo = ReadItemPhoto(itemId);
  if (!photo.found) return;
  ui::Window& w = wm_.window();
  ui::Control& image = w.Ctl(image_);
  const ui::Rect box = Box();
  PictureSize size{box.width, box.height};
  if (photo.content && temp_.Write(*photo.content)) {
    const ImageInfo info = ProbeImageBytes(*photo.content);
    image.icon = temp_.path().string();
    size = FitPicture(PixelsToUnits(info.width, info.height), {box.width, box.height});
  } else {
    image.icon = kNoPhoto;
  }
  const int cx = box.x + box.width / 2;
  const int cy = box.y + box.height / 2;
  image.at = {cx - size.width / 2, cy - size.height / 2, size.width, size.height};
  w.Unhide(image_);
  shown_ = true;
  if (!temp_.Empty()) {
    w.Ctl(region_).tip = "Open image using default viewer";
    w.Ctl(region_).cursor = "~hand2.cur";
  }
  w.Touch();
}

void PhotoPanel::Open() {
  if (!shown_ || temp_.Empty()) return;
  // Only a picture of our own making, checked to be an image, goes to the desktop's viewer.
  if (!ProbeImage(temp_.path()).IsImage()) return;
  bridge::OpenWithDesktop(temp_.path());
}

void SendItemListContents(ui::Browse& browse, int list, std::size_t columns, const std::string& sortOrder) {
  browse.SetHoldAll(true);
  OpenListSendTo(browse.manager().window(), list, &browse,
                 {"Inventory Items", sortOrder, plrdata::APPDATAFOLDER.str() + "\\Brookfax\\Item Price File",
                  columns, true});
}

}  // namespace plr::in
