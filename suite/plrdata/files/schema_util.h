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

// Adds the user-defined fields UD1..UD15 (of an item, a vendor or a customer record).
template <class Rec>
data::SchemaBuilder<Rec>& UserDefinedFields(data::SchemaBuilder<Rec>& b) {
  return b.PLR_FIELD(UD1)
      .PLR_FIELD(UD2)
      .PLR_FIELD(UD3)
      .PLR_FIELD(UD4)
      .PLR_FIELD(UD5)
      .PLR_FIELD(UD6)
      .PLR_FIELD(UD7)
      .PLR_FIELD(UD8)
      .PLR_FIELD(UD9)
      .PLR_FIELD(UD10)
      .PLR_FIELD(UD11)
      .PLR_FIELD(UD12)
      .PLR_FIELD(UD13)
      .PLR_FIELD(UD14)
      .PLR_FIELD(UD15);
}

}  // namespace plr::plrdata::detail
