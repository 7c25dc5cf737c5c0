# Lumatick: the glyph table, the text codes and the ticker state alone (Qt's
# core for the text, no window), then the window on a virtual line.
panel_test(ticker_notice_tests
  SOURCES ticker_notice_queue_test.cpp
  LIBS ticker_notices)
panel_test(ticker_model_tests
  SOURCES ticker_glyph_table_test.cpp ticker_text_codes_test.cpp ticker_state_test.cpp
  LIBS ticker_model sim_core)
panel_test(ticker_tests
  SOURCES ticker_window_test.cpp ticker_feed_test.cpp ticker_start_test.cpp ticker_notice_test.cpp ticker_dimming_test.cpp
  LIBS ticker_window sim_core qt_test_app)
