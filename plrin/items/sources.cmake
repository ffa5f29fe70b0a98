# Item master: the item list, the item form, the item selection list and the word search.
set(PLRIN_ITEMS_DIR ${CMAKE_CURRENT_LIST_DIR})
plr_embed_text(PLRIN_ITEMS_WIN_CPP INPUT ${CMAKE_CURRENT_LIST_DIR}/../resources/items.win NAMESPACE plr::in
  CONSTANT kItemWindowDefinitions)

list(APPEND PLRIN_SOURCES
  ${PLRIN_ITEMS_DIR}/frame_services.cpp
  ${PLRIN_ITEMS_DIR}/item_common.cpp
  ${PLRIN_ITEMS_DIR}/item_browse.cpp
  ${PLRIN_ITEMS_DIR}/item_list.cpp
  ${PLRIN_ITEMS_DIR}/item_form.cpp
  ${PLRIN_ITEMS_DIR}/item_form_lists.cpp
  ${PLRIN_ITEMS_DIR}/item_save.cpp
  ${PLRIN_ITEMS_DIR}/item_lookup.cpp
  ${PLRIN_ITEMS_DIR}/item_search.cpp
  ${PLRIN_ITEMS_DIR}/item_windows.cpp
  ${PLRIN_ITEMS_WIN_CPP})
list(APPEND PLRIN_DEPS plr_ui plr_plrdata plr_siblings)
include(${CMAKE_CURRENT_LIST_DIR}/sources_locations.cmake)
list(APPEND PLRIN_SOURCES ${PLRIN_ITEMS_DIR}/item_procedures.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/sources_bundles_vendors.cmake)
