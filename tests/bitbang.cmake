# Lumatick and Vudi on the simulated FT232R in bit-bang mode, against the
# simulated 16550.
panel_test(bitbang_program_tests
  SOURCES bitbang_programs_test.cpp
  LIBS ticker_window animation_window sim_core qt_test_app)
