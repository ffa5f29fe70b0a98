# plrin/domain: sources appended to PLRIN_SOURCES (see plrin/CMakeLists.txt).
