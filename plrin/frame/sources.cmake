# The library frame: load and unload, PLRIN_INIT / PLRIN_KILL, the procedure table, the window
# environment and the helpers every list, form and report shares.
set(FRAME_DIR ${CMAKE_CURRENT_LIST_DIR})
list(APPEND PLRIN_SOURCES
  ${FRAME_DIR}/exports.cpp ${FRAME_DIR}/library.cpp ${FRAME_DIR}/globals.cpp ${FRAME_DIR}/procedures.cpp
  ${FRAME_DIR}/environment.cpp ${FRAME_DIR}/frame.cpp ${FRAME_DIR}/file_error_message.cpp
  ${FRAME_DIR}/sort_header.cpp ${FRAME_DIR}/column_auto_sizer.cpp ${FRAME_DIR}/field_navigator.cpp
  ${FRAME_DIR}/display_strings.cpp ${FRAME_DIR}/shell_open.cpp ${FRAME_DIR}/metafile_names.cpp
  ${FRAME_DIR}/edit_context_menu.cpp ${FRAME_DIR}/text_case.cpp ${FRAME_DIR}/queue_sort_header.cpp
  ${FRAME_DIR}/form_keys.cpp ${FRAME_DIR}/form_helpers.cpp ${FRAME_DIR}/print_menu.cpp
  ${FRAME_DIR}/row_locator.cpp ${FRAME_DIR}/job_search.cpp ${FRAME_DIR}/temporary_limits.cpp
  ${FRAME_DIR}/record_binding.cpp ${FRAME_DIR}/list_send_to.cpp ${FRAME_DIR}/bundle_explosion.cpp)
list(APPEND PLRIN_DEPS plr_plrdata plr_plrdata_classlib plr_kits plr_report plr_ui)
if(TARGET plr_siblings)
  list(APPEND PLRIN_DEPS plr_siblings)
  set_property(SOURCE ${FRAME_DIR}/library.cpp APPEND PROPERTY COMPILE_DEFINITIONS PLRIN_HAVE_SIBLINGS)
endif()
