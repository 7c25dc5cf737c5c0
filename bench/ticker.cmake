add_executable(ticker_scroll_bench ticker_scroll_bench.cpp)
target_link_libraries(ticker_scroll_bench PRIVATE ticker_window sim_core benchmark::benchmark)

# Lumatick on a mosquitto broker of its own, real clock: message to the first
# latched column, and the scan's rate while messages arrive.
add_executable(mqtt_bench mqtt_bench.cpp)
target_link_libraries(mqtt_bench PRIVATE ticker_network sim_core benchmark::benchmark)
