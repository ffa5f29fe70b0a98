# plrin/reports: the report run frame, the output seam's implementation, the saved-limits report
# pattern (limit sets) and the reports built on it (valuation, item listing). Sources are appended to
# PLRIN_SOURCES (see plrin/CMakeLists.txt); report definitions are compiled in from
# plrin/resources/reports.rpt.
set(PLRIN_REPORTS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PLRIN_REPORTS_RPT ${CMAKE_CURRENT_LIST_DIR}/../resources/reports.rpt)
set(PLRIN_REPORTS_RPT_CPP ${CMAKE_CURRENT_BINARY_DIR}/reports_rpt.cpp)
add_custom_command(
  OUTPUT ${PLRIN_REPORTS_RPT_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PLRIN_REPORTS_RPT} -DOUTPUT=${PLRIN_REPORTS_RPT_CPP}
          -DSYMBOL=kReportDefinitions -DNAMESPACE=plr::in -P ${CMAKE_CURRENT_LIST_DIR}/../items/embed_text.cmake
  DEPENDS ${PLRIN_REPORTS_RPT} ${CMAKE_CURRENT_LIST_DIR}/../items/embed_text.cmake
  COMMENT "Embedding reports.rpt")

set(PLRIN_REPORTS_WIN ${CMAKE_CURRENT_LIST_DIR}/../resources/reports.win)
set(PLRIN_REPORTS_WIN_CPP ${CMAKE_CURRENT_BINARY_DIR}/reports_windows.cpp)
add_custom_command(
  OUTPUT ${PLRIN_REPORTS_WIN_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PLRIN_REPORTS_WIN} -DOUTPUT=${PLRIN_REPORTS_WIN_CPP}
          -DSYMBOL=kReportWindowDefinitions -DNAMESPACE=plr::in -P ${CMAKE_CURRENT_LIST_DIR}/../items/embed_text.cmake
  DEPENDS ${PLRIN_REPORTS_WIN} ${CMAKE_CURRENT_LIST_DIR}/../items/embed_text.cmake
  COMMENT "Embedding reports.win")

list(APPEND PLRIN_SOURCES
  ${PLRIN_REPORTS_DIR}/limit_sets.cpp
  ${PLRIN_REPORTS_DIR}/report_run.cpp
  ${PLRIN_REPORTS_DIR}/report_resources.cpp
  ${PLRIN_REPORTS_DIR}/pdf_output.cpp
  ${PLRIN_REPORTS_DIR}/system_output.cpp
  ${PLRIN_REPORTS_DIR}/valuation.cpp
  ${PLRIN_REPORTS_DIR}/valuation_family.cpp
  ${PLRIN_REPORTS_DIR}/item_listing.cpp
  ${PLRIN_REPORTS_DIR}/limits_browse.cpp
  ${PLRIN_REPORTS_DIR}/limits_form.cpp
  ${PLRIN_REPORTS_WIN_CPP}
  ${PLRIN_REPORTS_RPT_CPP})
list(APPEND PLRIN_DEPS plr_report_ui plr_kits plr_siblings)

# The listings and the bill of materials: definitions from plrin/resources/listings.win and .rpt.
set(PLRIN_LISTINGS_WIN_CPP ${CMAKE_CURRENT_BINARY_DIR}/listings_windows.cpp)
add_custom_command(
  OUTPUT ${PLRIN_LISTINGS_WIN_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PLRIN_REPORTS_DIR}/../resources/listings.win -DOUTPUT=${PLRIN_LISTINGS_WIN_CPP}
          -DSYMBOL=kListingWindowDefinitions -DNAMESPACE=plr::in -P ${PLRIN_REPORTS_DIR}/../items/embed_text.cmake
  DEPENDS ${PLRIN_REPORTS_DIR}/../resources/listings.win ${PLRIN_REPORTS_DIR}/../items/embed_text.cmake
  COMMENT "Embedding listings.win")
set(PLRIN_LISTINGS_RPT_CPP ${CMAKE_CURRENT_BINARY_DIR}/listings_rpt.cpp)
add_custom_command(
  OUTPUT ${PLRIN_LISTINGS_RPT_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PLRIN_REPORTS_DIR}/../resources/listings.rpt -DOUTPUT=${PLRIN_LISTINGS_RPT_CPP}
          -DSYMBOL=kListingReportDefinitions -DNAMESPACE=plr::in -P ${PLRIN_REPORTS_DIR}/../items/embed_text.cmake
  DEPENDS ${PLRIN_REPORTS_DIR}/../resources/listings.rpt ${PLRIN_REPORTS_DIR}/../items/embed_text.cmake
  COMMENT "Embedding listings.rpt")
list(APPEND PLRIN_SOURCES
  ${PLRIN_REPORTS_DIR}/listings_resources.cpp
  ${PLRIN_REPORTS_DIR}/report_title.cpp
  ${PLRIN_REPORTS_DIR}/bom.cpp
  ${PLRIN_REPORTS_DIR}/bom_family.cpp
  ${PLRIN_LISTINGS_WIN_CPP}
  ${PLRIN_LISTINGS_RPT_CPP})
list(APPEND PLRIN_SOURCES
  ${PLRIN_REPORTS_DIR}/listing_common.cpp
  ${PLRIN_REPORTS_DIR}/location_listing.cpp
  ${PLRIN_REPORTS_DIR}/master_listing.cpp
  ${PLRIN_REPORTS_DIR}/price_lists.cpp
  ${PLRIN_REPORTS_DIR}/purchase_listing.cpp
  ${PLRIN_REPORTS_DIR}/listing_families.cpp)
list(APPEND PLRIN_SOURCES ${PLRIN_REPORTS_DIR}/band_flow.cpp)
