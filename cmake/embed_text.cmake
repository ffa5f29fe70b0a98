# Writes a C++ source that holds a text file as a string constant (see plr_embed_text in
# PlrTargets.cmake). Called as:
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DFORM=FUNCTION|CONSTANT -DSYMBOL=<name> -DNAMESPACE=<ns>
#         -P embed_text.cmake
file(READ "${INPUT}" text)
string(FIND "${text}" ")plrtext\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the closing sequence of the raw string )plrtext\"")
endif()
get_filename_component(name "${INPUT}" NAME)
if(FORM STREQUAL "FUNCTION")
  set(body "std::string_view ${SYMBOL}() {
  static constexpr std::string_view text = R\"plrtext(${text})plrtext\";
  return text;
}
")
elseif(FORM STREQUAL "CONSTANT")
  set(body "extern const char* const ${SYMBOL};
const char* const ${SYMBOL} = R\"plrtext(${text})plrtext\";
")
else()
  message(FATAL_ERROR "embed_text.cmake: FORM must be FUNCTION or CONSTANT, not \"${FORM}\"")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${name}: do not edit.\n"
  "#include <string_view>\n\n"
  "namespace ${NAMESPACE} {\n"
  "${body}"
  "}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
