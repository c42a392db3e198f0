# What the window benchmarks share: timers, memory figures, waiting for the workbook's work.
add_library(rilo_benchsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp)
target_link_libraries(rilo_benchsupport PUBLIC rilo_workbook Qt6::Widgets PRIVATE rilo_warnings)

# Opening a large table in the real main window; bench_window.sh compares it with rilo-analyze.
add_executable(rilo-bench-open ${CMAKE_CURRENT_LIST_DIR}/bench_open.cpp)
target_link_libraries(rilo-bench-open PRIVATE rilo_app rilo_benchsupport rilo_warnings)
set_target_properties(rilo-bench-open PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# How long the window's event loop is blocked during long commands.
add_executable(rilo-bench-responsive ${CMAKE_CURRENT_LIST_DIR}/bench_responsive.cpp)
target_link_libraries(rilo-bench-responsive PRIVATE rilo_app rilo_benchsupport rilo_warnings)
set_target_properties(rilo-bench-responsive PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
