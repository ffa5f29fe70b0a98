# plrin/reports: the report run frame, the output seam's implementation, the saved-limits report
# pattern (limit sets) and the reports built on it (valuation, item listing). Sources are appended to
# PLRIN_SOURCES (see plrin/CMakeLists.txt); report definitions are compiled in from
# plrin/resources/reports.rpt.
set(PLRIN_REPORTS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PLRIN_REPORTS_RPT ${CMAKE_CURRENT_LIST_DIR}/../resources/reports.rpt)
set(PLRIN_REPORTS_RPT_CPP "")
plr_embed_text(PLRIN_REPORTS_RPT_CPP INPUT ${PLRIN_REPORTS_RPT} NAMESPACE plr::in CONSTANT kReportDefinitions)

set(PLRIN_REPORTS_WIN ${CMAKE_CURRENT_LIST_DIR}/../resources/reports.win)
set(PLRIN_REPORTS_WIN_CPP "")
plr_embed_text(PLRIN_REPORTS_WIN_CPP INPUT ${PLRIN_REPORTS_WIN} NAMESPACE plr::in CONSTANT kReportWindowDefinitions)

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
