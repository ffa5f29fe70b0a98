# plrin/ticket_frame: what the windows over the two ticket file sets share, the pick ticket windows
# (plrin/tickets) and the adjustment windows (plrin/adjustments): the forms' base (SetForm), the
# line entry's lookups, the set's buffers and descriptions, and the window side of the posting
# hand-off. Appended to PLRIN_SOURCES.
set(PLRIN_TICKET_FRAME_DIR ${CMAKE_CURRENT_LIST_DIR})
list(APPEND PLRIN_SOURCES
  ${PLRIN_TICKET_FRAME_DIR}/ticket_common.cpp
  ${PLRIN_TICKET_FRAME_DIR}/set_form.cpp
  ${PLRIN_TICKET_FRAME_DIR}/posting_window.cpp)
list(APPEND PLRIN_DEPS plr_ui plr_siblings)
