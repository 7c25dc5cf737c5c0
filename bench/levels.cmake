add_executable(levels_bench levels_bench.cpp)
target_link_libraries(levels_bench PRIVATE levels sim_core benchmark::benchmark)
