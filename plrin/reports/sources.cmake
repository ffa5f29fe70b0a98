# plrin/reports: the saved-limits windows (limit set browse and form) and the report families run in
# the report frame (plrin/report_frame): valuation, item listing, stock reports, listings, bill of
# materials, movement reports. Sources are appended to PLRIN_SOURCES (see plrin/CMakeLists.txt).
set(PLRIN_REPORTS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PLRIN_REPORTS_WIN ${CMAKE_CURRENT_LIST_DIR}/../resources/reports.win)
set(PLRIN_REPORTS_WIN_CPP "")
plr_embed_text(PLRIN_REPORTS_WIN_CPP INPUT ${PLRIN_REPORTS_WIN} NAMESPACE plr::in CONSTANT kReportWindowDefinitions)

list(APPEND PLRIN_SOURCES
  ${PLRIN_REPORTS_DIR}/valuation.cpp
  ${PLRIN_REPORTS_DIR}/valuation_family.cpp
  ${PLRIN_REPORTS_DIR}/item_listing.cpp
  ${PLRIN_REPORTS_DIR}/limits_browse.cpp
  ${PLRIN_REPORTS_DIR}/limits_form.cpp
  ${PLRIN_REPORTS_WIN_CPP})
list(APPEND PLRIN_DEPS plr_report_ui plr_kits plr_siblings)

# The stock report families (stock status, reorder, serial numbers, ranking) and the count
# worksheet, with their report and window definitions from plrin/resources/stock_reports.*.
set(PLRIN_STOCK_RPT ${CMAKE_CURRENT_LIST_DIR}/../resources/stock_reports.rpt)
set(PLRIN_STOCK_RPT_CPP "")
plr_embed_text(PLRIN_STOCK_RPT_CPP INPUT ${PLRIN_STOCK_RPT} NAMESPACE plr::in CONSTANT kStockReportDefinitions)
set(PLRIN_STOCK_WIN ${CMAKE_CURRENT_LIST_DIR}/../resources/stock_reports.win)
set(PLRIN_STOCK_WIN_CPP "")
plr_embed_text(PLRIN_STOCK_WIN_CPP INPUT ${PLRIN_STOCK_WIN} NAMESPACE plr::in CONSTANT kStockReportWindowDefinitions)
list(APPEND PLRIN_SOURCES
  ${PLRIN_REPORTS_DIR}/stock_status.cpp
  ${PLRIN_REPORTS_DIR}/reorder.cpp
  ${PLRIN_REPORTS_DIR}/serial_reports.cpp
  ${PLRIN_REPORTS_DIR}/ranking.cpp
  ${PLRIN_REPORTS_DIR}/stock_families.cpp
  ${PLRIN_REPORTS_DIR}/count_worksheet.cpp
  ${PLRIN_STOCK_WIN_CPP}
  ${PLRIN_STOCK_RPT_CPP})
# The listings and the bill of materials: definitions from plrin/resources/listings.win and .rpt.
set(PLRIN_LISTINGS_WIN_CPP "")
plr_embed_text(PLRIN_LISTINGS_WIN_CPP INPUT ${PLRIN_REPORTS_DIR}/../resources/listings.win NAMESPACE plr::in CONSTANT kListingWindowDefinitions)
set(PLRIN_LISTINGS_RPT_CPP "")
plr_embed_text(PLRIN_LISTINGS_RPT_CPP INPUT ${PLRIN_REPORTS_DIR}/../resources/listings.rpt NAMESPACE plr::in CONSTANT kListingReportDefinitions)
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
# Movement and sales reports: inventory history, profitability, pick ticket history.
set(PLRIN_MOVEMENT_CPP "")
plr_embed_text(PLRIN_MOVEMENT_CPP INPUT ${CMAKE_CURRENT_LIST_DIR}/../resources/movement.rpt
  NAMESPACE plr::in CONSTANT kMovementReportDefinitions)
plr_embed_text(PLRIN_MOVEMENT_CPP INPUT ${CMAKE_CURRENT_LIST_DIR}/../resources/movement.win
  NAMESPACE plr::in CONSTANT kMovementWindowDefinitions)
list(APPEND PLRIN_SOURCES
  ${PLRIN_REPORTS_DIR}/history.cpp
  ${PLRIN_REPORTS_DIR}/history_finish.cpp
  ${PLRIN_REPORTS_DIR}/history_report.cpp
  ${PLRIN_REPORTS_DIR}/history_sources.cpp
  ${PLRIN_REPORTS_DIR}/history_store.cpp
  ${PLRIN_REPORTS_DIR}/history_family.cpp
  ${PLRIN_REPORTS_DIR}/profitability.cpp
  ${PLRIN_REPORTS_DIR}/profitability_family.cpp
  ${PLRIN_REPORTS_DIR}/ticket_list.cpp
  ${PLRIN_REPORTS_DIR}/ticket_list_family.cpp
  ${PLRIN_MOVEMENT_CPP})
