# Vudi's playback at 25 ms: the panel's pass rate on the real clock against
# the wire limit, the CPU a column costs outside waiting for the wire, and
# the memory of the program with its window.
add_executable(animation_playback_bench animation_playback_bench.cpp)
target_link_libraries(animation_playback_bench PRIVATE animation_window sim_core benchmark::benchmark)
