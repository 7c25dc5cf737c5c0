# Tapstep: the level table, the level meter and the serial port's small
# output queue, without a window; then the window on the virtual line, and
# the program on a pty.
panel_test(levels_model_tests
  SOURCES levels_table_test.cpp levels_meter_test.cpp levels_queue_test.cpp levels_shaper_test.cpp
  LIBS levels_model sim_core)
panel_test(levels_tests
  SOURCES levels_window_test.cpp levels_pty_test.cpp levels_start_test.cpp levels_between_test.cpp
  LIBS levels sim_qt qt_test_app)
