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
# Batch lists, batch form, transfers and the ticket proof listing.
set(PLRIN_BATCHES_DIR ${CMAKE_CURRENT_LIST_DIR})
foreach(pair "batches.win|kBatchWindowDefinitions" "ticket_proof.rpt|kTicketProofDefinition")
  string(REPLACE "|" ";" parts ${pair})
  list(GET parts 0 file)
  list(GET parts 1 symbol)
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/${file}.cpp)
  add_custom_command(
    OUTPUT ${cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PLRIN_BATCHES_DIR}/../resources/${file} -DOUTPUT=${cpp} -DSYMBOL=${symbol}
            -DNAMESPACE=plr::in -P ${PLRIN_BATCHES_DIR}/../items/embed_text.cmake
    DEPENDS ${PLRIN_BATCHES_DIR}/../resources/${file} ${PLRIN_BATCHES_DIR}/../items/embed_text.cmake
    COMMENT "Embedding ${file}")
  list(APPEND PLRIN_SOURCES ${cpp})
endforeach()
list(APPEND PLRIN_SOURCES
  ${PLRIN_BATCHES_DIR}/batch_list.cpp
  ${PLRIN_BATCHES_DIR}/batch_form.cpp
  ${PLRIN_BATCHES_DIR}/proof_listing.cpp)
list(APPEND PLRIN_DEPS plr_report plr_ui plr_siblings)
