# plrin/pdf: the PDF report writer (page pictures to PDF files through report::PdfFile; merging, document
# settings, security, signatures and decorations with libqpdf and OpenSSL).
find_package(qpdf REQUIRED)
find_package(OpenSSL REQUIRED)
set(PLRIN_PDF_DIR ${CMAKE_CURRENT_LIST_DIR})
list(APPEND PLRIN_SOURCES
  ${PLRIN_PDF_DIR}/paper.cpp
  ${PLRIN_PDF_DIR}/file_name_parts.cpp
  ${PLRIN_PDF_DIR}/pdf_writer.cpp
  ${PLRIN_PDF_DIR}/pdf_editor.cpp
  ${PLRIN_PDF_DIR}/pdf_objects.cpp
  ${PLRIN_PDF_DIR}/pdf_marks.cpp
  ${PLRIN_PDF_DIR}/pdf_merge_list.cpp
  ${PLRIN_PDF_DIR}/pdf_signing.cpp
  ${PLRIN_PDF_DIR}/markers.cpp
  ${PLRIN_PDF_DIR}/generator.cpp)
list(APPEND PLRIN_DEPS plr_report plr_report_render plr_ui qpdf::libqpdf OpenSSL::Crypto)
