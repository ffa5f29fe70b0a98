/*
 * Turns what still uses a location, an area or an item into the text that refuses its deletion,
 * and shows that text in a message box. The text functions only read the RecordUse they are given
 * and the program name in GNAME, so they can be called without opening a window. The Show
 * functions add a title and an icon. ShowDeleteRefused picks among the location and area boxes,
 * the "deleted by another user" notice and the error notice according to the outcome of the
 * delete; item refusals go directly through ShowItemInUse.
 */
#include "plrin/items/locations_messages.h"

#include "platform/core/text.h"
#include "platform/ui/prompter.h"
#include "suite/plrdata/globals.h"

namespace plr::in {
namespace {

constexpr std::size_t kStockListLimit = 500;
constexpr const char* kRemoveHint = "Pick Tickets, Adjustments or AR Invoicing.";

std::string ProgramName() {
  return core::Clip(plrdata::GNAME.str());
}

// Shared by locations and areas: `what` is put into the sentences three times, so it must be a
// bare lower-case noun such as "area". Each "|" starts a new line in the message.
std::string UnpostedText(const char* what) {
  return ProgramName() + " has determined that unposted pick tickets or adjustments use this " + what +
         "||The " + what + " cannot be deleted until they are posted or deleted.";
}

}  // namespace

std::string StockRowList(const RecordUse& use) {
  std::string text;
  for (const auto& row : use.stockRows) {
    if (!text.empty()) text += ", ";
    text += core::Clip(row.itemId) + " (" + row.quantity.ToText() + ")";
    // The test comes after the append, so the text can pass the limit by part of one entry: 495
    // bytes plus ", NUT (0)" makes 504, which the cut below brings back to at most 500. Stopping
    // here also avoids formatting the remaining rows.
    if (text.size() >= kStockListLimit) break;
  }
  if (text.size() > kStockListLimit) text = std::string(core::Utf8Prefix(text, kStockListLimit));
  return text;
}

// Stock rows are reported before unposted lines, so a location with both shows the stock text
// alone. An empty result means neither was found, even if other counts in `use` are set.
std::string LocationInUseText(const RecordUse& use) {
  if (use.stockRows.size() >= 2) {
    return ProgramName() + " has determined that multiple items are stored in this location||The " +
           "location cannot be deleted until these items are removed using " + kRemoveHint;
  }
  if (use.stockRows.size() == 1) {
    return ProgramName() + " has determined that items are stored in this location||The " +
           "location cannot be deleted until these items are removed using " + kRemoveHint;
  }
  if (use.unpostedLines > 0) return UnpostedText("location");
  return {};
}

std::string AreaInUseText(const RecordUse& use) {
  if (use.stockRows.size() >= 2) {
    return ProgramName() + " has determined that the following items are stored in this area at the " +
           "quantities indicated:||" + StockRowList(use) +
           "||The area cannot be deleted until these items are " + "removed using " + kRemoveHint;
  }
  if (use.stockRows.size() == 1) {
    return ProgramName() + " has determined that the following item is stored in this area at the " +
           "quantity indicated:||" + StockRowList(use) +
           "||The area cannot be deleted until this item is removed using " + kRemoveHint;
  }
  if (use.unpostedLines > 0) return UnpostedText("area");
  return {};
}

std::string ItemInUseText(const RecordUse& use) {
  // Without this return, a record with no uses would still get the heading and the refusal
  // sentence, with no reason between them.
  if (use.Empty()) return {};
  std::string reasons;
  auto add = [&](bool in, const char* text) {
    if (in) reasons += std::string("|") + text;
  };
  add(!use.stockRows.empty(), "- it has stock rows at its locations");
  add(use.costLayers > 0, "- it has purchase cost layers");
  add(use.unpostedLines > 0, "- unposted pick tickets or adjustments use it");
  add(use.openOrderLines > 0, "- open purchase orders order it");
  add(use.componentOf > 0, "- bundles or assemblies use it as a component");
  return ProgramName() + " has determined that this item is still in use:" + reasons +
         "||The item cannot be deleted.";
}

void ShowItemInUse(const RecordUse& use) {
  ui::Message(ItemInUseText(use), "Unable to Delete Item", ui::MessageIcon::kExclamation, "&OK");
}

void ShowLocationInUse(const RecordUse& use) {
  ui::Message(LocationInUseText(use), "Unable to Delete Location", ui::MessageIcon::kExclamation, "&OK");
}

void ShowAreaInUse(const RecordUse& use) {
  ui::Message(AreaInUseText(use), "Unable to Delete Area", ui::MessageIcon::kExclamation, "&OK");
}

void ShowDeleteRefused(const DeleteResult& result, bool area) {
  switch (result.outcome) {
    case DeleteOutcome::kDeleted:
      return;
    case DeleteOutcome::kInUse:
      area ? ShowAreaInUse(result.use) : ShowLocationInUse(result.use);
      return;
    case DeleteOutcome::kNotFound:
      ui::Message("This record was deleted by another user after you opened it.", "Record Deleted",
                  ui::MessageIcon::kExclamation, "&OK");
      return;
    case DeleteOutcome::kFailed:
      ui::Message(core::Clip(result.error.Message()), "", ui::MessageIcon::kNone, "&OK");
      return;
  }
}

}  // namespace plr::in
