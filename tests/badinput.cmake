# Bad input and faults, for all three programs: what users type into the
# dialogs and the period box, the device going away under a running loop, and
# the built programs' command line and port faults at open.
panel_test(badinput_ticker_tests
  SOURCES badinput_ticker_test.cpp
  LIBS ticker_window sim_core qt_test_app)
panel_test(badinput_vudi_tests
  SOURCES badinput_vudi_test.cpp
  LIBS animation_window sim_core Qt6::Test qt_test_app)
# The device gone under each program's loop: one table over the three.
panel_test(badinput_unplug_tests
  SOURCES badinput_unplug_test.cpp badinput_loop.h
  LIBS ticker_window animation_window levels sim_core Qt6::Test qt_test_app)

# Holds a pty pair open for the shell test: prints the slave's path, reads
# and throws away whatever the programs send, until killed.
add_executable(badinput_pty_holder badinput_pty_holder.cpp)

add_test(NAME badinput_cli
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/badinput_cli_test.sh
                 $<TARGET_FILE:lumatick> $<TARGET_FILE:vudi> $<TARGET_FILE:tapstep>
                 $<TARGET_FILE:badinput_pty_holder>)
set_tests_properties(badinput_cli PROPERTIES TIMEOUT 300 ENVIRONMENT PANEL_LOCK_DIR=)
