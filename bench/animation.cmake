# Vudi's playback at 25 ms: the panel's pass rate on the real clock against
# the wire limit, the CPU a column costs outside waiting for the wire, and
# the memory of the program with its window.
add_executable(animation_playback_bench animation_playback_bench.cpp)
target_link_libraries(animation_playback_bench PRIVATE animation_window sim_core benchmark::benchmark)

# Vudi's files: the recovery copy of a full store, reading a full file, the
# three exports of 1001 frames, picture bombs imported.
find_package(GIF REQUIRED)
add_executable(animation_files_bench animation_files_bench.cpp)
target_link_libraries(animation_files_bench PRIVATE animation_files benchmark::benchmark GIF::GIF)
target_include_directories(animation_files_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
