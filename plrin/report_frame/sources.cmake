# plrin/report_frame: the report run frame every report of the library runs in (the window folders'
# reports, the pick ticket, the proof listings, the user-designed item list): a run's context and
# job, the saved-limits pattern's run, the output seam's implementation (previewer, printer, PDF
# through plrin/pdf, e-mail, export) and the report definitions of plrin/resources/reports.rpt it
# registers. Appended to PLRIN_SOURCES.
set(PLRIN_REPORT_FRAME_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PLRIN_REPORTS_RPT_CPP "")
plr_embed_text(PLRIN_REPORTS_RPT_CPP INPUT ${PLRIN_REPORT_FRAME_DIR}/../resources/reports.rpt NAMESPACE plr::in
  CONSTANT kReportDefinitions)
list(APPEND PLRIN_SOURCES
  ${PLRIN_REPORT_FRAME_DIR}/report_run.cpp
  ${PLRIN_REPORT_FRAME_DIR}/report_resources.cpp
  ${PLRIN_REPORT_FRAME_DIR}/pdf_output.cpp
  ${PLRIN_REPORT_FRAME_DIR}/pdf_mail.cpp
  ${PLRIN_REPORT_FRAME_DIR}/system_output.cpp
  ${PLRIN_REPORTS_RPT_CPP})
list(APPEND PLRIN_DEPS plr_report_ui plr_kits plr_siblings)
