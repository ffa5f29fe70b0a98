// Fuzz target: definition text through the language, the window loader and the report loader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/deflang/language.h"
#include "platform/report/report_def.h"
#include "platform/ui/window_def.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    // The text is parsed, written and parsed again, and the two statement lists must be
    // equivalent. A mismatch calls abort, which throws nothing, so the handler below cannot
    // swallow it.
    const auto statements = plr::deflang::Parse(text, "fuzz");
    plr::deflang::WriteOptions options;
    options.blockWords = {"window", "report", "break", "detail", "header", "footer"};
    const auto again = plr::deflang::Parse(plr::deflang::Write(statements, options), "written");
    if (!plr::deflang::Equivalent(statements, again)) std::abort();
  } catch (const plr::deflang::DefinitionError&) {
  }
  // Each loader has its own try block, so text refused by the plain parse above still reaches the
  // window and report loaders.
  try {
    plr::ui::ResourceFile::Parse(text, "fuzz.win");
  } catch (const plr::deflang::DefinitionError&) {
  }
  try {
    plr::report::ReportResourceFile::Parse(text, "fuzz.rpt");
  } catch (const plr::deflang::DefinitionError&) {
  }
  return 0;
}
