# Movie tests: synthetic movies with analytic answers, on both toolchains.
kavrin_add_test(render_movie_tests SUBSYSTEM render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MovieShapeTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MovieTimelineTest.cpp
  LIBS kavrin_render)
if(WIN32)
  target_link_libraries(render_movie_tests PRIVATE ole32)
endif()

# The saved fuzz corpus, replayed as a regression test (native only).
if(NOT WIN32)
  kavrin_add_test(render_fuzz_replay SUBSYSTEM render
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MovieFuzzReplayTest.cpp ${PROJECT_SOURCE_DIR}/fuzz/render/FuzzMovie.cpp
    LIBS kavrin_render)
  target_compile_definitions(render_fuzz_replay PRIVATE KAVRIN_FUZZ_REPLAY
    KAVRIN_RENDER_CORPUS="${PROJECT_SOURCE_DIR}/fuzz/render/corpus")
endif()
