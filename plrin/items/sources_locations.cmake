# Item master, locations and the smaller windows: location list and form, area lookups, price level
# names, the limit set view form, the serial number history and the auto-entry switch, with the
# rules that keep locations, areas and items from being deleted while rows still name them.
set(PLRIN_LOCATIONS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PLRIN_LOCATIONS_RES ${CMAKE_CURRENT_LIST_DIR}/../resources)

# Each resource file of these modules becomes a string constant of the library.
function(plrin_embed_window_file file symbol out)
  set(${out} "")
  plr_embed_text(${out} INPUT ${PLRIN_LOCATIONS_RES}/${file} NAMESPACE plr::in CONSTANT ${symbol})
  set(${out} ${${out}} PARENT_SCOPE)
endfunction()
plrin_embed_window_file(locations.win kLocationWindowDefinitions PLRIN_LOCATIONS_WIN_CPP)
plrin_embed_window_file(bins.win kAreaWindowDefinitions PLRIN_BINS_WIN_CPP)
plrin_embed_window_file(price_levels.win kPriceLevelWindowDefinitions PLRIN_PRICE_LEVELS_WIN_CPP)
plrin_embed_window_file(limit_set_view.win kLimitSetViewWindowDefinitions PLRIN_LIMIT_SET_VIEW_WIN_CPP)
plrin_embed_window_file(serial_history.win kSerialHistoryWindowDefinitions PLRIN_SERIAL_HISTORY_WIN_CPP)

list(APPEND PLRIN_SOURCES
  ${PLRIN_LOCATIONS_DIR}/locations_messages.cpp
  ${PLRIN_LOCATIONS_DIR}/locations_common.cpp
  ${PLRIN_LOCATIONS_DIR}/locations_list.cpp
  ${PLRIN_LOCATIONS_DIR}/locations_form.cpp
  ${PLRIN_LOCATIONS_DIR}/bins.cpp
  ${PLRIN_LOCATIONS_DIR}/locations_windows.cpp
  ${PLRIN_LOCATIONS_DIR}/price_levels.cpp
  ${PLRIN_LOCATIONS_DIR}/limit_set_view.cpp
  ${PLRIN_LOCATIONS_DIR}/serial_history.cpp
  ${PLRIN_LOCATIONS_DIR}/auto_entry_switch.cpp
  ${PLRIN_LOCATIONS_WIN_CPP}
  ${PLRIN_BINS_WIN_CPP}
  ${PLRIN_PRICE_LEVELS_WIN_CPP}
  ${PLRIN_LIMIT_SET_VIEW_WIN_CPP}
  ${PLRIN_SERIAL_HISTORY_WIN_CPP})
list(APPEND PLRIN_DEPS plr_ui plr_plrdata plr_kits plr_siblings)
