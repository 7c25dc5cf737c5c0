# Lumatick: the glyph table, the text codes and the ticker state alone (Qt's
# core for the text, no window), then the window on a virtual line.
panel_test(ticker_notice_tests
  SOURCES ticker_notice_queue_test.cpp
  LIBS ticker_notices)
# Lumatick on a real mosquitto broker the tests start (skipped without one).
panel_test(mqtt_tests
  SOURCES mqtt_test.cpp
  LIBS ticker_network sim_core qt_test_app)
# The client's attempts to connect, on threads of their own, while the name
# server takes its time (no broker: no child process, so ThreadSanitizer
# follows it).
panel_test(mqtt_lookup_tests
  SOURCES mqtt_lookup_test.cpp
  LIBS ticker_network sim_core qt_test_app Qt6::Test
  LABELS threads)
panel_test(ticker_model_tests
  SOURCES ticker_glyph_table_test.cpp ticker_text_codes_test.cpp ticker_state_test.cpp
  LIBS ticker_model sim_core)
panel_test(ticker_tests
  SOURCES ticker_window_test.cpp ticker_feed_test.cpp ticker_start_test.cpp ticker_notice_test.cpp ticker_dimming_test.cpp
  LIBS ticker_window sim_core qt_test_app)
