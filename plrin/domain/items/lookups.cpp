#include "plrin/domain/items/lookups.h"

#include "platform/core/case_variants.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {
namespace {

bool Blank(std::string_view id) {
  return core::ClipView(id).empty();
}

// Reads the record whose key fields hold `set`'s values; its description by `describe`.
template <class Record, class Set, class Describe>
Description Find(const data::FileSchema& schema, const char* key, std::string_view id, Set set,
                 Describe describe) {
  if (Blank(id)) return std::nullopt;
  Record row{};
  data::FileManager file(schema, row);
  set(row);
  if (file.TryFetch(key) != data::Status::kOk) return std::nullopt;
  return describe(row);
}

}  // namespace

Description AccountDescription(std::string_view account) {
  return Find<plrdata::GLMASTERRecord>(
      plrdata::GLMASTERSchema(), "KeyAccount", account, [&](auto& r) { r.Account = account; },
      [](const auto& r) { return r.Description.str(); });
}

Description LocationDescription(std::string_view location) {
  return Find<plrdata::INLOCRecord>(
      plrdata::INLOCSchema(), "KeyLocationID", location, [&](auto& r) { r.LocationID = location; },
      [](const auto& r) { return r.Description.str(); });
}

Description AreaDescription(std::string_view location, std::string_view bin) {
  return Find<plrdata::INBINRecord>(
      plrdata::INBINSchema(), "KeyLocBin", bin,
      [&](auto& r) {
        r.LocationID = location;
        r.BinID = bin;
      },
      [](const auto& r) { return r.Description.str(); });
}

bool AreaIdExists(std::string_view bin) {
  return Find<plrdata::INBINRecord>(
             plrdata::INBINSchema(), "KeyBinID", bin, [&](auto& r) { r.BinID = bin; },
             [](const auto& r) { return r.Description.str(); })
      .has_value();
}

Description ItemDescription(std::string_view item) {
  return Find<plrdata::INMASTERRecord>(
      plrdata::INMASTERSchema(), "KeyItemID", item, [&](auto& r) { r.ItemID = item; },
      [](const auto& r) { return r.Description.str(); });
}

std::optional<std::string> FindItemId(std::string_view typed) {
  const std::string id = core::Clip(typed);
  if (id.empty()) return std::nullopt;
  if (ItemDescription(id)) return id;
  // The ids equal to the typed one but for case lie scattered in the key's order of bytes: from the
  // least variant, each step reads the first row at or after the variant reached and goes on past
  // the variant that row begins with (core::CaseVariantAtOrAfter), a read of one row per step.
  plrdata::INMASTERRecord row{};
  data::FileManager file(plrdata::INMASTERSchema(), row);
  std::optional<std::string> found;
  std::optional<std::string> variant = core::CaseVariantAtOrAfter(id, "");
  for (int step = 0; variant && step < 256; ++step) {
    file.Clear();
    row.ItemID = *variant;
    if (file.SetPosition("KeyItemID") != data::Status::kOk || file.TryNext() != data::Status::kOk) break;
    const std::string at = core::Clip(row.ItemID.str());
    const std::optional<std::string> least = core::CaseVariantAtOrAfter(id, at);
    if (!least) break;
    if (at.size() >= id.size() && at.compare(0, id.size(), *least) == 0) {
      // The row begins with a variant: it is that variant when it is no longer (the variant itself
      // comes first of the rows beginning with it). On past every row beginning with it.
      if (at.size() == id.size()) {
        if (found) return std::nullopt;  // several
        found = at;
      }
      variant = core::CaseVariantAfter(id, *least);
    } else {
      variant = least;
    }
  }
  return found;
}

Description JobDescription(std::string_view job) {
  return Find<plrdata::JCHEADERRecord>(
      plrdata::JCHEADERSchema(), "KeyJobID", job, [&](auto& r) { r.JobID = job; },
      [](const auto& r) { return r.JobName.str(); });
}

bool CostCodeExists(std::string_view costCode) {
  return Find<plrdata::JCCODERecord>(
             plrdata::JCCODESchema(), "KeyCostCode", costCode, [&](auto& r) { r.CostCode = costCode; },
             [](const auto&) { return std::string(); })
      .has_value();
}

Description EquipmentDescription(std::string_view equipment) {
  return Find<plrdata::EQHEADERRecord>(
      plrdata::EQHEADERSchema(), "KeyEquipmentID", equipment, [&](auto& r) { r.EquipmentID = equipment; },
      [](const auto& r) { return r.Description.str(); });
}

Description CostCategoryDescription(std::string_view category) {
  return Find<plrdata::EQCODERecord>(
      plrdata::EQCODESchema(), "KeyCategoryID", category, [&](auto& r) { r.CategoryID = category; },
      [](const auto& r) { return r.Description.str(); });
}

}  // namespace plr::in::domain
