// A dynamically typed value: what a record field, a list cell or a report control holds when code
// handles fields generically (storage, views, pictures, export).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/decimal.h"

namespace plr::core {

// monostate = no value (SQL NULL); integers cover BYTE..ULONG, DATE and TIME; double covers REAL
// and SREAL; Decimal covers DECIMAL; string covers STRING and CSTRING.
using Value = std::variant<std::monostate, std::int64_t, double, Decimal, std::string>;

std::string ValueToString(const Value& v);
// Three-way comparison used for keys and order terms; numbers compare numerically across
// integer, double and Decimal; strings compare ignoring trailing blanks.
int CompareValues(const Value& a, const Value& b);
// Sets `v` to the text, keeping the storage of a text `v` already holds (values read again and again
// into the same place: a page's rows, a list's cells).
inline void AssignText(Value& v, std::string_view text) {
  if (auto* s = std::get_if<std::string>(&v)) {
    s->assign(text);
  } else {
    v.emplace<std::string>(text);
  }
}

}  // namespace plr::core
