/*
 * Decides whether an item may be saved and words what a save records about it. The checks return
 * the first refusal found, or no value when the item passes. BuildAuditNotes matches price rows
 * before and after by level or vendor id and turns the differences into notes, with prices written
 * by AuditPriceText. Apart from the cost code and item id lookups, the functions work on their
 * arguments alone.
 */
#include "plrin/domain/items/item_rules.h"

#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "plrin/domain/items/lookups.h"

namespace plr::in {
namespace {

constexpr const char* kCrLf = "\r\n";

std::string Whole(long long v) {
  return std::to_string(v);
}

// The pictures used here give four decimals, and the loop drops at most two zeros from the end, so
// two decimals always remain: 12.5000 becomes $12.50, 1.2340 becomes $1.234 and 0.1234 keeps all
// four.
std::string PriceTextWith(const core::Decimal& price, std::string_view picture) {
  std::string text = core::Clip(core::LeftJustify(core::Format(price, picture)));
  for (int i = 0; i < 2; ++i) {
    if (!text.empty() && text.back() == '0') text.pop_back();
  }
  return text;
}

// The result points into `rows` and is good only while that vector is unchanged. If a level occurs
// twice, the first row is the one compared.
const SalesPrice* FindLevel(const std::vector<SalesPrice>& rows, int level) {
  for (const auto& r : rows) {
    if (r.level == level) return &r;
  }
  return nullptr;
}

const VendorPrice* FindVendor(const std::vector<VendorPrice>& rows, std::uint32_t vendor) {
  for (const auto& r : rows) {
    if (r.vendorId == vendor) return &r;
  }
  return nullptr;
}

}  // namespace

std::string AuditPriceText(const core::Decimal& price) {
  // A value that does not fit its picture is formatted as "#" signs, which is how the narrow
  // attempt is recognized as failed. 12345.6789 already needs ten characters without the dollar
  // sign, so it takes the wide picture.
  std::string text = PriceTextWith(price, "@n$9.4");
  // A price that needs more than nine characters is written in full rather than as "#########".
  if (text.find('#') != std::string::npos) text = PriceTextWith(price, "@n$25.4");
  return text;
}

// Additions and changes come from walking the rows after the save, deletions from walking the
// snapshots. A row whose level or vendor id was altered therefore appears as one new and one
// deleted row, not as a change.
std::vector<AuditNote> BuildAuditNotes(const std::vector<SalesPrice>& salesBefore,
                                       const std::vector<SalesPrice>& salesAfter,
                                       const std::vector<VendorPrice>& vendorsBefore,
                                       const std::vector<VendorPrice>& vendorsAfter,
                                       const std::function<std::string(std::uint32_t)>& vendorName) {
  std::vector<AuditNote> notes;
  // An empty `vendorName` function is allowed; the line then shows the id with no name after it.
  auto vendorLine = [&](std::uint32_t id) {
    return std::string("Vendor: (") + Whole(id) + ") " +
           core::Clip(vendorName ? vendorName(id) : std::string());
  };
  for (const auto& now : salesAfter) {
    const SalesPrice* was = FindLevel(salesBefore, now.level);
    if (!was) {
      notes.push_back({"New Sales Price", std::string("A new sales price was added:") + kCrLf +
                                              "Level: " + Whole(now.level) + kCrLf +
                                              "Price: " + AuditPriceText(now.price)});
    } else if (was->price != now.price) {
      notes.push_back({"Changed Sales Price", "Price level " + Whole(now.level) + " was changed from " +
                                                  AuditPriceText(was->price) + " to " +
                                                  AuditPriceText(now.price)});
    }
  }
  for (const auto& now : vendorsAfter) {
    const VendorPrice* was = FindVendor(vendorsBefore, now.vendorId);
    if (!was) {
      notes.push_back({"New Vendor Price",
                       std::string("A new vendor purchase price was added:") + kCrLf +
                           vendorLine(now.vendorId) + kCrLf + "Price: " + AuditPriceText(now.price) +
                           " per " + core::Clip(now.unit) + kCrLf + "Priority: " + Whole(now.priority)});
      continue;
    }
    // The unit is part of the price: $5.00 per EA turned into $5.00 per BOX is reported as a price
    // change although the amount is the same.
    const bool priceChanged = was->price != now.price || core::CompareText(was->unit, now.unit) != 0;
    const bool priorityChanged = was->priority != now.priority;
    if (!priceChanged && !priorityChanged) continue;
    // The text is built in parts because price and priority can change separately or together; one
    // note holds whichever lines apply, and the full stop is added once at the end.
    std::string text = std::string("A vendor purchase price was changed") + kCrLf + vendorLine(now.vendorId);
    if (priceChanged) {
      text += std::string(kCrLf) + "Price changed from " + AuditPriceText(was->price) + " per " +
              core::Clip(was->unit) + " to " + AuditPriceText(now.price) + " per " + core::Clip(now.unit);
    }
    if (priorityChanged) {
      text +=
          std::string(kCrLf) + "Priority changed from " + Whole(was->priority) + " to " + Whole(now.priority);
    }
    text += ".";
    notes.push_back({"Changed Vendor Price", text});
  }
  for (const auto& was : salesBefore) {
    if (FindLevel(salesAfter, was.level)) continue;
    notes.push_back({"Deleted Sales Price", std::string("A sales price was deleted:") + kCrLf +
                                                "Level: " + Whole(was.level) + kCrLf +
                                                "Price: " + AuditPriceText(was.price)});
  }
  for (const auto& was : vendorsBefore) {
    if (FindVendor(vendorsAfter, was.vendorId)) continue;
    notes.push_back({"Vendor Price Deleted",
                     std::string("A vendor purchase price was deleted") + kCrLf + vendorLine(was.vendorId) +
                         kCrLf + "Price: " + AuditPriceText(was.price) + " per " + core::Clip(was.unit) +
                         kCrLf + "Priority: " + Whole(was.priority)});
  }
  return notes;
}

bool ValidCostCode(std::string_view costCode, int codeLength,
                   const std::function<bool(std::string_view)>& exists) {
  // A negative length cannot split the code. With length 5, "12345L" splits into code "12345" and
  // type "L"; the positions given to Sub count from 1.
  if (codeLength < 0) return false;
  const std::string code = core::Sub(costCode, 1, codeLength);
  const std::string type = core::Sub(costCode, codeLength + 1, 1);
  // A code with nothing after its first `codeLength` characters yields no type and fails here. The
  // search is case-sensitive, so "l" is not accepted for "L".
  if (type.size() != 1 || std::string_view("LMSEGB").find(type[0]) == std::string_view::npos) return false;
  // The code part is clipped before the lookup, so a short code padded to the full length is
  // looked up without its trailing blanks. Without an `exists` function no code is valid.
  return exists && exists(core::Clip(code));
}

// Serialized is tested first and wins over the costing method. A blank method gives "LIFO".
std::string PickMethod(bool serialized, std::string_view costingMethod) {
  if (serialized) return "Serialized";
  return core::ClipView(costingMethod) == "F" ? "FIFO" : "LIFO";
}

std::optional<ItemRefusal> CheckItemFields(const plrdata::INMASTERRecord& item, int costCodeLength) {
  if (item.ItemID.IsBlank()) return ItemRefusal{"Item ID is Required", "Required Field", "ItemID"};
  if (item.Description.IsBlank())
    return ItemRefusal{"Description is Required", "Required Field", "Description"};
  if (item.Unit.IsBlank()) return ItemRefusal{"Unit Name is Required", "Required Field", "Unit"};
  // This refusal has neither text nor title, so the caller must go by the presence of a refusal
  // and its field, not by a message.
  if (item.GLAccount.IsBlank() && item.Exempt == 0) return ItemRefusal{"", "", "GLAccount"};
  // A blank cost code is allowed and skips the lookup.
  if (!item.CostCode.IsBlank()) {
    const bool valid = ValidCostCode(item.CostCode.str(), costCodeLength, domain::CostCodeExists);
    if (!valid) {
      return ItemRefusal{"If used, the cost code field must contain a valid cost code number and cost type.",
                         "Invalid Cost Code", "CostCode"};
    }
  }
  return std::nullopt;
}

std::optional<ItemRefusal> CheckNewItemId(const plrdata::INMASTERRecord& item) {
  plrdata::INMASTERRecord other;
  data::FileManager items(plrdata::INMASTERSchema(), other);
  other.ItemID = item.ItemID;
  // Only a successful fetch refuses the id. The insert of the item is the final test, since
  // another user can store the same id after this check.
  if (items.TryFetch("KeyItemID") != data::Status::kOk) return std::nullopt;
  return ItemRefusal{ItemExistsText(item.ItemID.str()), "Duplicate Item ID", "ItemID"};
}

std::string ItemExistsText(std::string_view itemId) {
  return "Item " + std::string(itemId) + " already exists in the Item Price File.";
}

std::string ItemActivityText(bool added, std::string_view itemId, std::string_view description) {
  // Id and description are clipped before the cut, so padding does not use up the 100 characters.
  std::string text = std::string(added ? "Added item (" : "Changed item (") + core::Clip(itemId) + ") " +
                     core::Clip(description);
  return std::string(core::Utf8Prefix(text, 100));
}

}  // namespace plr::in
