# Rasterizer tests: analytic answers on both toolchains; cairo as an independent oracle
# natively.
kavrin_add_test(render_raster_tests SUBSYSTEM render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RasterTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RasterPaintTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RasterStrokeTest.cpp
  LIBS kavrin_render_raster)

# Cairo is a test and benchmark oracle only, and native only.
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KAVRIN_CAIRO REQUIRED IMPORTED_TARGET cairo)
  kavrin_add_test(render_raster_cairo_tests SUBSYSTEM render
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RasterCairoTest.cpp
    LIBS kavrin_render_raster PkgConfig::KAVRIN_CAIRO)
endif()
