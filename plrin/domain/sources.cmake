# plrin/domain: the windowless domain layer (stock, costing, tickets, items, adjustments, batches,
# posting). What this file appends to PLRIN_SOURCES and PLRIN_DEPS becomes the library plrin_domain
# (plrin/CMakeLists.txt), which links no window: the data layer, the suite's data library and the
# sibling library's windowless part only.
set(PLRIN_DOMAIN_DIR ${CMAKE_CURRENT_LIST_DIR})
list(APPEND PLRIN_SOURCES
  ${PLRIN_DOMAIN_DIR}/tickets/file_set.cpp
  ${PLRIN_DOMAIN_DIR}/tickets/ticket_files.cpp
  ${PLRIN_DOMAIN_DIR}/tickets/ticket_service.cpp
  ${PLRIN_DOMAIN_DIR}/tickets/purchase_orders.cpp
  ${PLRIN_DOMAIN_DIR}/tickets/bundle_lines.cpp
  ${PLRIN_DOMAIN_DIR}/stock/stock_service.cpp
  ${PLRIN_DOMAIN_DIR}/stock/stock_invariant.cpp
  ${PLRIN_DOMAIN_DIR}/costing/costing.cpp
  ${PLRIN_DOMAIN_DIR}/activity_log.cpp)
list(APPEND PLRIN_DEPS plr_data plr_plrdata plr_siblings_data)
# Adjustments, physical counts and the adjustment import (windowless parts).
list(APPEND PLRIN_SOURCES
  ${PLRIN_DOMAIN_DIR}/adjustments/adjustment_service.cpp
  ${PLRIN_DOMAIN_DIR}/adjustments/adjustment_proof.cpp
  ${PLRIN_DOMAIN_DIR}/adjustments/count.cpp
  ${PLRIN_DOMAIN_DIR}/import/import_parser.cpp
  ${PLRIN_DOMAIN_DIR}/import/import_run.cpp)
# Batches (claims, tags, batch rules, ticket deletes and transfers) and posting.
list(APPEND PLRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/batches/ticket_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batches/claims.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batches/batch_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batches/ticket_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posting/posting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posting/handoff.cpp)
# Items: the item's save rules (checks, audit notes, activity text) and the guarded deletes of items,
# locations and areas.
list(APPEND PLRIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/items/item_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/items/guarded_deletes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/items/lookups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/items/item_save.cpp
  ${CMAKE_CURRENT_LIST_DIR}/items/picture_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/items/photo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/items/item_fills.cpp
  ${CMAKE_CURRENT_LIST_DIR}/items/jobs.cpp)
# Saved report limit sets, their list rows and favourites.
list(APPEND PLRIN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/limits/limit_sets.cpp)
