# Movie tests: synthetic movies with analytic answers, on both toolchains.
kavrin_add_test(render_movie_tests SUBSYSTEM render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MovieShapeTest.cpp
  LIBS kavrin_render)
