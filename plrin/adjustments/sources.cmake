# plrin/adjustments: the adjustment windows (form, list, count entry, import, proof listing) over the
# domain's adjustment, count and import services, appended to PLRIN_SOURCES.
set(PLRIN_ADJUSTMENTS_DIR ${CMAKE_CURRENT_LIST_DIR})
foreach(pair "adjustments.win|k_adjustments_windows" "adjustment_proof.rpt|kAdjustmentProofDefinition")
  string(REPLACE "|" ";" parts ${pair})
  list(GET parts 0 file)
  list(GET parts 1 symbol)
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/${file}.cpp)
  add_custom_command(
    OUTPUT ${cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PLRIN_ADJUSTMENTS_DIR}/../resources/${file} -DOUTPUT=${cpp} -DSYMBOL=${symbol}
            -DNAMESPACE=plr::in -P ${PLRIN_ADJUSTMENTS_DIR}/../items/embed_text.cmake
    DEPENDS ${PLRIN_ADJUSTMENTS_DIR}/../resources/${file} ${PLRIN_ADJUSTMENTS_DIR}/../items/embed_text.cmake
    COMMENT "Embedding ${file}")
  list(APPEND PLRIN_SOURCES ${cpp})
endforeach()
list(APPEND PLRIN_SOURCES
  ${PLRIN_ADJUSTMENTS_DIR}/adjustment_form.cpp
  ${PLRIN_ADJUSTMENTS_DIR}/adjustment_list.cpp
  ${PLRIN_ADJUSTMENTS_DIR}/count_entry.cpp
  ${PLRIN_ADJUSTMENTS_DIR}/import_window.cpp)
