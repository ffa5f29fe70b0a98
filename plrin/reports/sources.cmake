# plrin/reports: sources appended to PLRIN_SOURCES (see plrin/CMakeLists.txt).
