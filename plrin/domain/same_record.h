// Field-by-field comparison of two records of one file, as a form's copy is compared with the row as
// stored (the stored forms of the values: texts without trailing blanks, numbers by value).
#pragma once

#include "platform/core/value.h"
#include "platform/data/schema.h"

namespace plr::in::domain {

inline bool SameValue(const data::FieldDef& f, const void* a, const void* b) {
  return core::CompareValues(f.get(a), f.get(b)) == 0;
}

// True when every field of `schema` holds the same value in both records.
template <class R>
bool SameRecord(const data::FileSchema& schema, const R& a, const R& b) {
  for (const data::FieldDef& f : schema.fields) {
    if (!SameValue(f, &a, &b)) return false;
  }
  return true;
}

}  // namespace plr::in::domain
