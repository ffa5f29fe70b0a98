// User report designs: any text read as a design file is a design or a DesignFileError; a design
// that reads writes back to JSON that reads again to the same JSON; its expressions compile over a
// few bound names or are refused.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/decimal.h"
#include "platform/report/runtime/design_file.h"
#include "platform/report/runtime/expression.h"

namespace rt = plr::report::runtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  rt::Design design;
  try {
    design = rt::DesignFromJson(text, "fuzz");
  } catch (const rt::DesignFileError&) {
    return 0;
  }
  const std::string written = rt::DesignToJson(design);
  try {
    if (rt::DesignToJson(rt::DesignFromJson(written, "again")) != written) std::abort();
  } catch (const rt::DesignFileError&) {
    std::abort();  // what we wrote must read back
  }
  rt::Bindings bindings;
  bindings.Bind("INM:ItemID", [] { return plr::core::Value(std::string("BOLT-1")); });
  bindings.Bind("INM:OnHand", [] { return plr::core::Value(plr::core::Decimal::FromString("12.5")); });
  try {
    rt::CheckDesign(design, bindings, "fuzz");
  } catch (const rt::DesignFileError&) {
  }
  return 0;
}
