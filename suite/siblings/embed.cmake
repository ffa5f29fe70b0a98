# Writes a C++ source that holds a text file as a string constant (definitions compiled into the
# library). Called as: cmake -DIN=<file> -DOUT=<source> -DNAME=<function> -DNAMESPACE=<ns> -P embed.cmake
file(READ "${IN}" content)
string(FIND "${content}" ")plrtext\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string delimiter )plrtext\"")
endif()
get_filename_component(base "${IN}" NAME)
file(WRITE "${OUT}.tmp"
"// Generated from ${base}; do not edit.
#include <string_view>

namespace ${NAMESPACE} {
std::string_view ${NAME}() {
  static constexpr std::string_view text = R\"plrtext(${content})plrtext\";
  return text;
}
}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
