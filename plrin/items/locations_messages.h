// The messages of the location list and the location form that tell why a location or an area
// cannot be deleted, and the texts they are built from.
#pragma once

#include <string>

#include "plrin/domain/items/guarded_deletes.h"

namespace plr::in {

// "BOLT-10 (12), NUT (0)": the item id and quantity of each stock row, at most 500 characters.
std::string StockRowList(const RecordUse& use);

// The text of the refusal (empty when nothing names the record).
std::string LocationInUseText(const RecordUse& use);
std::string AreaInUseText(const RecordUse& use);

// Why an item cannot be deleted: what still uses it, one reason a line.
std::string ItemInUseText(const RecordUse& use);

// Show the refusal: titled "Unable to Delete Location" / "Unable to Delete Area", exclamation icon.
void ShowLocationInUse(const RecordUse& use);
void ShowAreaInUse(const RecordUse& use);
// Titled "Unable to Delete Item", exclamation icon.
void ShowItemInUse(const RecordUse& use);

// The outcome of a guarded delete that did not delete: the refusal, "deleted by another user", or
// the file error notice of the failed step. `area` chooses the area texts (item refusals are shown
// by ShowItemInUse).
void ShowDeleteRefused(const DeleteResult& result, bool area);

}  // namespace plr::in
