// The data layer's SQL (the embedded engine's dialect) as the PostgreSQL server takes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plr::data::postgres {

// Translates one statement: parameters ?N and ? become $N; "x COLLATE PLRNOCASE" becomes the
// case-free key plr_nocase(x) under the byte order of collation "C" (the callers name the collation
// on both operands of a comparison); "x IS y" becomes "x IS NOT DISTINCT FROM y"; "temp." names
// the session's temporary schema; "WITHOUT ROWID" is dropped. Texts in quotes are kept as they are.
// `params` receives the highest parameter number, `used` which numbers the statement names (a
// statement may be given parameters it does not use, whose type the server cannot infer).
std::string Translate(std::string_view sql, int* params = nullptr, std::vector<bool>* used = nullptr);

// The functions behind the case-free keys, created in every company schema: plr_nocase(text) and
// plr_upper(text), immutable so that indexes can be built on them. They map the same letters as
// the embedded engine's PLRNOCASE collation (ASCII and the Latin-1 letters) and drop trailing
// blanks, so both backends give the same lists in the same order.
std::string FunctionsSql();

}  // namespace plr::data::postgres
