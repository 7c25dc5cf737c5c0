# Lumatick and Vudi on the simulated FT232R in bit-bang mode against the
# simulated 16550, on the real clock: pass rate, bad transfers, CPU.
add_executable(bitbang_bench bitbang_bench.cpp)
target_link_libraries(bitbang_bench PRIVATE ticker_window animation_window sim_core benchmark::benchmark)
