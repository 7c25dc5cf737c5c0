add_executable(levels_bench levels_bench.cpp)
target_include_directories(levels_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(levels_bench PRIVATE levels sim_core benchmark::benchmark)
