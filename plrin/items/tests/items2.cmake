# Tests of the item master's second part (bundles, components, vendor and purchase unit forms,
# duplication, grid editing, the item form's commands and wizard).
set(PLRIN_ITEMS2_TESTS ${CMAKE_CURRENT_LIST_DIR})
plr_test(NAME items2_tests
  SOURCES ${PLRIN_ITEMS2_TESTS}/items2_fixture.cpp ${PLRIN_ITEMS2_TESTS}/bundle_explosion_test.cpp
          ${PLRIN_ITEMS2_TESTS}/component_form_test.cpp ${PLRIN_ITEMS2_TESTS}/vendor_forms_test.cpp
          ${PLRIN_ITEMS2_TESTS}/duplicate_item_test.cpp ${PLRIN_ITEMS2_TESTS}/grid_edit_test.cpp
          ${PLRIN_ITEMS2_TESTS}/item_form_commands_test.cpp
  DEPS plrin SQLite::SQLite3)

# Pictures of the windows of these modules (run by hand: items2_screens <folder>).
if(TARGET plr_ui_qt)
  add_executable(items2_screens ${PLRIN_ITEMS2_TESTS}/items2_screens.cpp)
  target_link_libraries(items2_screens PRIVATE plrin plr_ui_qt)
  target_include_directories(items2_screens PRIVATE ${PROJECT_SOURCE_DIR})
  plr_apply_flags(items2_screens)
endif()
