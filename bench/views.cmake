# Made-up correlation grids and pair lists for the benchmarks and the look tool of the two views.
add_library(rilo_viewdata STATIC ${CMAKE_CURRENT_LIST_DIR}/ViewData.cpp)
target_link_libraries(rilo_viewdata PUBLIC rilo_analysis PRIVATE rilo_warnings)

# Clustering and paint times of the heatmap.
add_executable(rilo-bench-heatmap ${CMAKE_CURRENT_LIST_DIR}/bench_heatmap.cpp)
target_link_libraries(rilo-bench-heatmap PRIVATE rilo_app rilo_viewdata rilo_benchsupport rilo_warnings)
set_target_properties(rilo-bench-heatmap PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Sorting, filtering and copying a pair list of two million rows.
add_executable(rilo-bench-pairlist ${CMAKE_CURRENT_LIST_DIR}/bench_pairlist.cpp)
target_link_libraries(rilo-bench-pairlist PRIVATE rilo_app rilo_viewdata rilo_benchsupport rilo_warnings)
set_target_properties(rilo-bench-pairlist PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# A window with both views for looking at them; saves the whole heatmap as PNG or SVG.
add_executable(rilo-look-views ${CMAKE_CURRENT_LIST_DIR}/look_views.cpp)
target_link_libraries(rilo-look-views PRIVATE rilo_app rilo_viewdata rilo_warnings)
set_target_properties(rilo-look-views PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
