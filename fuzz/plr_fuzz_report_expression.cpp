// Report expressions: any text compiles or is refused with ExpressionError; what compiles
// evaluates within its budget or is refused the same way.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/decimal.h"
#include "platform/report/runtime/expression.h"

namespace rt = plr::report::runtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  rt::Bindings bindings;
  bindings.Bind("A", [] { return plr::core::Value(std::string("Bolt")); });
  bindings.Bind("N", [] { return plr::core::Value(plr::core::Decimal::FromString("3.25")); });
  try {
    const rt::Expression e = rt::Expression::Compile(text, bindings);
    if (!e.empty()) {
      (void)e.Evaluate(bindings);
      (void)e.Test(bindings);
    }
  } catch (const rt::ExpressionError&) {
  }
  return 0;
}
