# plrin/designer: the user-designed item list over the run-time report engine, appended to PLRIN_SOURCES.
list(APPEND PLRIN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/print_item_list_fm.cpp)
list(APPEND PLRIN_DEPS plr_report_runtime)
