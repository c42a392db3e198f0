# Stage timings of the core analysis; the whole-process comparison with pandas is bench_core.sh.
add_executable(rilo-bench-stages ${CMAKE_CURRENT_LIST_DIR}/bench_stages.cpp)
target_link_libraries(rilo-bench-stages PRIVATE rilo_analysis rilo_warnings)
