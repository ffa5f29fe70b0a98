// Reading and writing run-time report design files (format: docs/report-design-format.md).
//
// A design file is JSON, versioned ("format": "plr-report-design", "version": 1). Reading checks the
// whole file against the format before anything uses it: its size, the JSON syntax, the version,
// every field's name, type and range, and (CheckDesign) every expression against the names the
// program binds. A file that fails is refused with a DesignFileError saying what is wrong and where:
//   "items.prd: line 3, column 7: the file is not valid JSON (unterminated string)"
//   "items.prd: bands[1].objects[0]: unknown field \"colour2\""
//   "items.prd: filter: unknown name \"INM:Price\" at character 1"
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/report/runtime/design.h"
#include "platform/report/runtime/expression.h"

namespace plr::report::runtime {

class DesignFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kDesignFormatVersion = 1;
inline constexpr std::size_t kMaxDesignFileBytes = 4u << 20;

std::string DesignToJson(const Design& design);
// `what` names the source in messages (the file name).
Design DesignFromJson(const std::string& text, const std::string& what = "design");

// Compiles every expression of the design (filter, order names, groups, fields, expressions, "="
// images) over `bindings`; throws DesignFileError naming the first that fails.
void CheckDesign(const Design& design, const Bindings& bindings, const std::string& what = "design");

// Reads a design file of at most maxBytes. Throws DesignFileError; a file that cannot be read says
// why ("permission denied: ...", "does not exist").
Design LoadDesignFile(const std::filesystem::path& file, std::size_t maxBytes = kMaxDesignFileBytes);
// Writes the file complete or not at all (a temporary file beside it, renamed into place). Designs
// are files of their company that every user of it reads: the file keeps the permissions of the
// design it replaces; a new one takes those of `modeLike` (the company's database) when given and
// there, else those files are ordinarily made with (0644 less the umask, as the database was).
// Never executable. Throws DesignFileError.
void SaveDesignFile(const std::filesystem::path& file, const Design& design,
                    const std::filesystem::path& modeLike = {});

}  // namespace plr::report::runtime
