# Tests of locations and areas, price level names, the limit set view form, the serial number history
# and the auto-entry switch.
set(PLRIN_LOCATIONS_TESTS ${CMAKE_CURRENT_LIST_DIR})
plr_test(NAME locations_tests
  SOURCES ${PLRIN_LOCATIONS_TESTS}/locations_fixture.cpp ${PLRIN_LOCATIONS_TESTS}/locations_rules_test.cpp
          ${PLRIN_LOCATIONS_TESTS}/locations_test.cpp ${PLRIN_LOCATIONS_TESTS}/bins_test.cpp
          ${PLRIN_LOCATIONS_TESTS}/price_levels_test.cpp ${PLRIN_LOCATIONS_TESTS}/serial_history_test.cpp
          ${PLRIN_LOCATIONS_TESTS}/auto_entry_switch_test.cpp
  DEPS plrin plr_testing)
