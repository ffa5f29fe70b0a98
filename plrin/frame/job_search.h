// The job search by name of a job entry: the window step over the domain's search
// (domain::JobNameSearch). Ticket, component and adjustment line forms and the limits forms' job
// entries all choose through it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plr::in {

// For a job entry whose text is no job id: no candidate answers nullopt (the text stays and the job
// check follows); one candidate is taken; several are offered in one popup list (the first 40) and
// the chosen line's job id is answered, "" when the choice was cancelled. A blank text finds no
// candidate, unless `blankFindsAll` (a blank begins every job id: every job, by id).
std::optional<std::string> SearchJobByName(std::string_view typed, bool idsFirst, bool blankFindsAll = false);

}  // namespace plr::in
