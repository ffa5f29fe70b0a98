# plrin/tickets: the pick ticket windows over the domain's ticket service, appended to PLRIN_SOURCES.
set(PLRIN_TICKETS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PLRIN_TICKETS_WIN ${PLRIN_TICKETS_DIR}/../resources/tickets.win)
set(PLRIN_TICKETS_WIN_CPP ${CMAKE_CURRENT_BINARY_DIR}/tickets_windows.cpp)
add_custom_command(
  OUTPUT ${PLRIN_TICKETS_WIN_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PLRIN_TICKETS_WIN} -DOUTPUT=${PLRIN_TICKETS_WIN_CPP}
          -DSYMBOL=k_tickets_windows -DNAMESPACE=plr::in -P ${PLRIN_TICKETS_DIR}/../items/embed_text.cmake
  DEPENDS ${PLRIN_TICKETS_WIN} ${PLRIN_TICKETS_DIR}/../items/embed_text.cmake
  COMMENT "Embedding tickets.win")
list(APPEND PLRIN_SOURCES
  ${PLRIN_TICKETS_DIR}/ticket_common.cpp
  ${PLRIN_TICKETS_DIR}/line_form.cpp
  ${PLRIN_TICKETS_DIR}/assembly_form.cpp
  ${PLRIN_TICKETS_DIR}/ticket_form.cpp
  ${PLRIN_TICKETS_WIN_CPP})
set(PLRIN_PICK_TICKET_RPT ${PLRIN_TICKETS_DIR}/../resources/pick_ticket.rpt)
set(PLRIN_PICK_TICKET_RPT_CPP ${CMAKE_CURRENT_BINARY_DIR}/pick_ticket_report.cpp)
add_custom_command(
  OUTPUT ${PLRIN_PICK_TICKET_RPT_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PLRIN_PICK_TICKET_RPT} -DOUTPUT=${PLRIN_PICK_TICKET_RPT_CPP}
          -DSYMBOL=k_pick_ticket_report -DNAMESPACE=plr::in -P ${PLRIN_TICKETS_DIR}/../items/embed_text.cmake
  DEPENDS ${PLRIN_PICK_TICKET_RPT} ${PLRIN_TICKETS_DIR}/../items/embed_text.cmake
  COMMENT "Embedding pick_ticket.rpt")
list(APPEND PLRIN_SOURCES ${PLRIN_TICKETS_DIR}/pick_ticket_print.cpp ${PLRIN_PICK_TICKET_RPT_CPP})
