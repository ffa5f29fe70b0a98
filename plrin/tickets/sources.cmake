# plrin/tickets: sources appended to PLRIN_SOURCES (see plrin/CMakeLists.txt).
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
