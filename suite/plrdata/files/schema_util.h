// Helpers shared by the file definitions of the data library.
#pragma once

#include <string>

#include "platform/data/schema.h"

// Declares the field `member` of the record type `Rec` (a local alias) under its own name:
//   builder.PLR_FIELD(ItemID)  ==  builder.Field("ItemID", &Rec::ItemID)
#define PLR_FIELD(member) Field(#member, &Rec::member)

namespace plr::plrdata::detail {

// A second buffer over the table of `base` (INMASTERALIAS over INMASTER): the same fields, keys and
// rows, found under another file name and prefix.
inline data::FileSchema AliasOf(const data::FileSchema& base, std::string name, std::string prefix,
                                std::string label) {
  data::FileSchema alias = base;
  alias.name = std::move(name);
  alias.prefix = std::move(prefix);
  alias.label = std::move(label);
  return alias;
}

}  // namespace plr::plrdata::detail
