# Stage timings of the core analysis; the whole-process comparison with pandas is bench_core.sh.
add_executable(rilo-bench-stages ${CMAKE_CURRENT_LIST_DIR}/bench_stages.cpp)
target_link_libraries(rilo-bench-stages PRIVATE rilo_analysis rilo_warnings)

# How much of each processor the host gives right now; the benchmark scripts print it beside their figures.
add_executable(rilo-bench-host ${CMAKE_CURRENT_LIST_DIR}/bench_host.cpp)
target_link_libraries(rilo-bench-host PRIVATE rilo_warnings)
