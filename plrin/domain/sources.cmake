# plrin/domain: sources appended to PLRIN_SOURCES (see plrin/CMakeLists.txt).
# Batches (claims, tags, batch rules, ticket deletes and transfers) and posting.
list(APPEND PLRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/batches/ticket_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batches/claims.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batches/batch_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batches/ticket_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posting/posting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posting/handoff.cpp)
