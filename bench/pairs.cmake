# What the pair list adds to the analysis; bench_pairs.sh runs it against rilo-analyze.
add_executable(rilo-bench-pairs ${CMAKE_CURRENT_LIST_DIR}/bench_pairs.cpp)
target_link_libraries(rilo-bench-pairs PRIVATE rilo_analysis rilo_warnings)
