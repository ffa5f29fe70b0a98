# plrin/adjustments: the adjustment windows (form, list, count entry, import, proof listing) over the
# domain's adjustment, count and import services, appended to PLRIN_SOURCES.
set(PLRIN_ADJUSTMENTS_DIR ${CMAKE_CURRENT_LIST_DIR})
foreach(pair "adjustments.win|k_adjustments_windows" "adjustment_proof.rpt|kAdjustmentProofDefinition")
  string(REPLACE "|" ";" parts ${pair})
  list(GET parts 0 file)
  list(GET parts 1 symbol)
  plr_embed_text(PLRIN_SOURCES INPUT ${PLRIN_ADJUSTMENTS_DIR}/../resources/${file} NAMESPACE plr::in CONSTANT ${symbol})
endforeach()
list(APPEND PLRIN_SOURCES
  ${PLRIN_ADJUSTMENTS_DIR}/adjustment_form.cpp
  ${PLRIN_ADJUSTMENTS_DIR}/adjustment_list.cpp
  ${PLRIN_ADJUSTMENTS_DIR}/count_entry.cpp
  ${PLRIN_ADJUSTMENTS_DIR}/import_window.cpp)
