# Rasterizer tests: analytic answers on both toolchains; cairo as an independent oracle
# natively.
kavrin_add_test(render_raster_tests SUBSYSTEM render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RasterTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RasterPaintTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RasterStrokeTest.cpp
  LIBS kavrin_render_raster)
