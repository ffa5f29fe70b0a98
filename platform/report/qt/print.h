// Printing of a run's page files on a QPrinter (a real printer or a print-to-file printer).
#pragma once

#include <filesystem>
#include <vector>

class QPrinter;

namespace plr::report {

// Prints every page `copies` times (the whole run, then again: collated), each page with its own
// size and orientation. The printer's own copy count is left at 1 so no driver multiplies it.
// Throws RenderError or PageFileError.
void PrintPages(QPrinter& printer, const std::vector<std::filesystem::path>& pages, int copies = 1);

}  // namespace plr::report
