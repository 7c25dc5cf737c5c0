# Lumatick and Vudi on the simulated FT232R in bit-bang mode, against the
# simulated 16550.
panel_test(bitbang_program_tests
  SOURCES bitbang_programs_test.cpp
  LIBS ticker_window animation_window levels sim_core qt_test_app)

add_test(NAME bitbang_cli
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/bitbang_cli_test.sh
                 $<TARGET_FILE:lumatick> $<TARGET_FILE:vudi> $<TARGET_FILE:tapstep> $<TARGET_FILE:panel-demo>)
set_tests_properties(bitbang_cli PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 ENVIRONMENT PANEL_LOCK_DIR=)
