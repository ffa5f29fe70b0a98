// Texts that equal one another but for the case of ASCII letters, in a text order of bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plr::core {

// The case variants of a text are the texts that equal it but for the case of ASCII letters. In byte
// order the variants beginning some text lie scattered ("AB" < "Ab" < "aB" < "ab"): this answers the
// least variant of `pattern` at or after `at`, compared over the pattern's length: the variant `at`
// begins with when it begins with one, else the least one above `at`. None when every variant lies
// below. A walk of a text-ordered list from one answer to the row there, and on from that row, finds
// each row beginning with a variant of the pattern, passing over the rows between.
std::optional<std::string> CaseVariantAtOrAfter(std::string_view pattern, std::string_view at);
// The least variant of `pattern` above the variant `variant`; none after the last.
std::optional<std::string> CaseVariantAfter(std::string_view pattern, std::string_view variant);

}  // namespace plr::core
