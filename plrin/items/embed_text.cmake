# Writes a C++ source that holds a text file as a string constant (window definitions compiled into
# the library). Arguments: -DINPUT=<file> -DOUTPUT=<source> -DSYMBOL=<name> -DNAMESPACE=<ns>.
file(READ "${INPUT}" text)
if(text MATCHES "\\)plrtext\"")
  message(FATAL_ERROR "${INPUT} holds the closing sequence of the raw string")
endif()
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${name}: do not edit.\n"
  "namespace ${NAMESPACE} {\n"
  "extern const char* const ${SYMBOL};\n"
  "const char* const ${SYMBOL} = R\"plrtext(${text})plrtext\";\n"
  "}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
