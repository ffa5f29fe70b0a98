# Item master: the item list, the item form, the item selection list and the word search.
set(PLRIN_ITEMS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PLRIN_ITEMS_WIN ${CMAKE_CURRENT_LIST_DIR}/../resources/items.win)
set(PLRIN_ITEMS_WIN_CPP ${CMAKE_CURRENT_BINARY_DIR}/items_windows.cpp)
add_custom_command(
  OUTPUT ${PLRIN_ITEMS_WIN_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PLRIN_ITEMS_WIN} -DOUTPUT=${PLRIN_ITEMS_WIN_CPP}
          -DSYMBOL=kItemWindowDefinitions -DNAMESPACE=plr::in -P ${PLRIN_ITEMS_DIR}/embed_text.cmake
  DEPENDS ${PLRIN_ITEMS_WIN} ${PLRIN_ITEMS_DIR}/embed_text.cmake
  COMMENT "Embedding items.win")

list(APPEND PLRIN_SOURCES
  ${PLRIN_ITEMS_DIR}/frame_services.cpp
  ${PLRIN_ITEMS_DIR}/photo.cpp
  ${PLRIN_ITEMS_DIR}/picture_store.cpp
  ${PLRIN_ITEMS_DIR}/item_common.cpp
  ${PLRIN_ITEMS_DIR}/item_audit.cpp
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
