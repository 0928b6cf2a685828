# The rasterizer: paths, paints and compositing into premultiplied BGRA. Portable, no
# platform header; the movie side builds on it.
add_library(kavrin_render_raster STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Raster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Flatten.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoverageAccumulator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Stroker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PaintSpans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Composite.cpp)
target_include_directories(kavrin_render_raster PUBLIC ${PROJECT_SOURCE_DIR})
