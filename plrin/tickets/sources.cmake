# plrin/tickets: the pick ticket windows over the domain's ticket service, appended to PLRIN_SOURCES.
set(PLRIN_TICKETS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PLRIN_TICKETS_WIN ${PLRIN_TICKETS_DIR}/../resources/tickets.win)
set(PLRIN_TICKETS_WIN_CPP "")
plr_embed_text(PLRIN_TICKETS_WIN_CPP INPUT ${PLRIN_TICKETS_WIN} NAMESPACE plr::in CONSTANT k_tickets_windows)
list(APPEND PLRIN_SOURCES
  ${PLRIN_TICKETS_DIR}/ticket_windows.cpp
  ${PLRIN_TICKETS_DIR}/line_form.cpp
  ${PLRIN_TICKETS_DIR}/assembly_form.cpp
  ${PLRIN_TICKETS_DIR}/ticket_form.cpp
  ${PLRIN_TICKETS_WIN_CPP})
set(PLRIN_PICK_TICKET_RPT ${PLRIN_TICKETS_DIR}/../resources/pick_ticket.rpt)
set(PLRIN_PICK_TICKET_RPT_CPP "")
plr_embed_text(PLRIN_PICK_TICKET_RPT_CPP INPUT ${PLRIN_PICK_TICKET_RPT} NAMESPACE plr::in CONSTANT k_pick_ticket_report)
list(APPEND PLRIN_SOURCES ${PLRIN_TICKETS_DIR}/pick_ticket_print.cpp ${PLRIN_PICK_TICKET_RPT_CPP})
# Batch lists, batch form, transfers and the ticket proof listing.
set(PLRIN_BATCHES_DIR ${CMAKE_CURRENT_LIST_DIR})
foreach(pair "batches.win|kBatchWindowDefinitions" "ticket_proof.rpt|kTicketProofDefinition")
  string(REPLACE "|" ";" parts ${pair})
  list(GET parts 0 file)
  list(GET parts 1 symbol)
  plr_embed_text(PLRIN_SOURCES INPUT ${PLRIN_BATCHES_DIR}/../resources/${file} NAMESPACE plr::in CONSTANT ${symbol})
endforeach()
list(APPEND PLRIN_SOURCES
  ${PLRIN_BATCHES_DIR}/batch_list.cpp
  ${PLRIN_BATCHES_DIR}/batch_form.cpp
  ${PLRIN_BATCHES_DIR}/proof_listing.cpp)
list(APPEND PLRIN_DEPS plr_report plr_ui plr_siblings)
