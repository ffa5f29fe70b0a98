# plrin/adjustments: the adjustment windows (form, list, count entry, import, proof listing) over the
# domain's adjustment, count and import services, appended to PLRIN_SOURCES.
set(PLRIN_ADJUSTMENTS_DIR ${CMAKE_CURRENT_LIST_DIR})
list(APPEND PLRIN_SOURCES)
