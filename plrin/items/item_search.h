// The word search of the item file: the words of a search text and the test of an item against them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plr::in {

// The upper-case words of a search text, cut at every blank: blanks are not merged, so two blanks
// in a row or a leading blank give an empty word (which every item matches). A blank text has no
// words.
std::vector<std::string> SearchWords(std::string_view text);

// Whether every word occurs in the item's id and description ("ID DESCRIPTION", upper case).
bool MatchesWords(const std::vector<std::string>& words, std::string_view itemId,
                  std::string_view description);

}  // namespace plr::in
