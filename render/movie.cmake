# The movie side of the display engine: definitions, display lists, timelines, stage
# and the renderer that draws them through kavrin_render_raster.
add_library(kavrin_render STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SwfRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Styles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShapeRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShapeBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Shape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MorphShape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Bitmaps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MovieDefinition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlaceObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DisplayList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Stage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Renderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Player.cpp
)
target_include_directories(kavrin_render PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kavrin_render PUBLIC kavrin_render_raster kavrin_swf ZLIB::ZLIB)

# The image decoder seam: WIC on Windows, libjpeg (and libpng) natively.
if(WIN32)
  target_sources(kavrin_render PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ImageDecoderWic.cpp)
  target_link_libraries(kavrin_render PUBLIC windowscodecs ole32 uuid)
else()
  find_package(JPEG REQUIRED)
  find_package(PNG REQUIRED)
  target_sources(kavrin_render PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ImageDecoderJpeg.cpp)
  target_link_libraries(kavrin_render PRIVATE JPEG::JPEG PNG::PNG)
endif()
