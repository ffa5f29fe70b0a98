# Tests of the item master's bundles, components, vendor and purchase unit forms, duplication, grid
# editing, and the item form's commands and wizard.
set(PLRIN_BUNDLES_VENDORS_TESTS ${CMAKE_CURRENT_LIST_DIR})
plr_test(NAME bundles_vendors_tests
  SOURCES ${PLRIN_BUNDLES_VENDORS_TESTS}/bundles_vendors_fixture.cpp ${PLRIN_BUNDLES_VENDORS_TESTS}/bundle_explosion_test.cpp
          ${PLRIN_BUNDLES_VENDORS_TESTS}/component_form_test.cpp ${PLRIN_BUNDLES_VENDORS_TESTS}/vendor_forms_test.cpp
          ${PLRIN_BUNDLES_VENDORS_TESTS}/duplicate_item_test.cpp ${PLRIN_BUNDLES_VENDORS_TESTS}/grid_edit_test.cpp
          ${PLRIN_BUNDLES_VENDORS_TESTS}/item_form_commands_test.cpp
  DEPS plrin plr_testing SQLite::SQLite3)

# Pictures of the windows of these modules (run by hand: bundles_vendors_screens <folder>).
if(PLR_BUILD_SCREENS AND TARGET plr_ui_qt)
  add_executable(bundles_vendors_screens ${PLRIN_BUNDLES_VENDORS_TESTS}/bundles_vendors_screens.cpp)
  target_link_libraries(bundles_vendors_screens PRIVATE plrin plr_ui_qt)
  target_include_directories(bundles_vendors_screens PRIVATE ${PROJECT_SOURCE_DIR})
  plr_apply_flags(bundles_vendors_screens)
endif()
