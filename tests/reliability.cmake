# Long runs and receive floods over the three programs, on the virtual line.
# The soaks are labelled `soak`: `ctest -L soak` runs them alone,
# `ctest -LE soak` leaves them out.
# A sanitized build runs the soaks shorter; PANEL_SOAK_COLUMNS still wins.
if(PANEL_SANITIZE)
  set(PANEL_SOAK_DEFAULT_COLUMNS 300000)
else()
  set(PANEL_SOAK_DEFAULT_COLUMNS 10000000)
endif()

function(reliability_test name label timeout)
  add_executable(${name} ${ARGN} reliability_support.h)
  target_link_libraries(${name} PRIVATE ticker_window animation_window levels sim_core Qt6::Test qt_test_app
                        GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE PANEL_SOAK_DEFAULT_COLUMNS=${PANEL_SOAK_DEFAULT_COLUMNS})
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${label} TIMEOUT ${timeout} ENVIRONMENT QT_QPA_PLATFORM=offscreen
    DISCOVERY_TIMEOUT 30)
endfunction()

reliability_test(reliability_soak_tests soak 600 reliability_soak_test.cpp)
reliability_test(reliability_flood_tests reliability 120 reliability_flood_test.cpp)
