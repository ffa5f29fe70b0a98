# plrin/tickets: sources appended to PLRIN_SOURCES (see plrin/CMakeLists.txt).
