/*
 * Turns what was typed in a job entry into a job id: candidate lines are collected, a lone one is
 * taken or a popup offers several, and the id is cut from the front of the chosen line.
 */
#include "plrin/frame/job_search.h"

#include <algorithm>
#include <vector>

#include "platform/ui/prompter.h"
#include "plrin/domain/items/jobs.h"

namespace plr::in {

std::optional<std::string> SearchJobByName(std::string_view typed, bool idsFirst, bool blankFindsAll) {
  std::vector<std::string> hits;
  // An empty text counts as blank too, because the search for a non-blank character then also
  // gives npos.
  if (blankFindsAll && typed.find_first_not_of(' ') == std::string_view::npos) {
    std::vector<domain::JobRow> jobs = domain::AllJobs();
    std::sort(jobs.begin(), jobs.end(),
              [](const domain::JobRow& a, const domain::JobRow& b) { return a.id < b.id; });
    for (const domain::JobRow& j : jobs) hits.push_back(j.id + " - " + j.name);
  } else {
    hits = domain::JobNameSearch(domain::AllJobs(), typed, idsFirst);
  }
  if (hits.empty()) return std::nullopt;
  std::string chosen;
  if (hits.size() == 1) {
    chosen = hits.front();
  } else {
    std::string menu;
    for (std::size_t i = 0; i < hits.size() && i < 40; ++i) {
      if (!menu.empty()) menu += "|";
      menu += hits[i];
    }
    const int pick = ui::Popup(menu);
    // Popup lines count from 1, so pick 3 takes hits[2]; a pick below 1 is a cancel.
    if (pick < 1 || static_cast<std::size_t>(pick) > hits.size()) return std::string();
    chosen = hits[static_cast<std::size_t>(pick - 1)];
  }
  // The id ends at the first " - ": "J12   - Yard" is cut to "J12  " and then trimmed to "J12".
  std::string id = chosen.substr(0, chosen.find(" - "));
  while (!id.empty() && id.back() == ' ') id.pop_back();
  return id;
}

}  // namespace plr::in
