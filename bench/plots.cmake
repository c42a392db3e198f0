# Build and paint times of the scatter-plot matrix and the detail chart in the real main window;
# bench_plots.sh compares them with pandas' scatter_matrix.
add_executable(rilo-bench-plots ${CMAKE_CURRENT_LIST_DIR}/bench_plots.cpp)
target_link_libraries(rilo-bench-plots PRIVATE rilo_app rilo_benchsupport rilo_warnings)
set_target_properties(rilo-bench-plots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
