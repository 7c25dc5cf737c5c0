# Vudi: the frame store and its commands alone, then the window and its
# playback on a virtual line with the simulated panel on it.
panel_test(animation_model_tests
  SOURCES animation_state_test.cpp
  LIBS animation_model)

panel_test(animation_window_tests
  SOURCES animation_window_test.cpp animation_playback_test.cpp animation_fixture.h
  LIBS animation_window sim_core Qt6::Test qt_test_app)
