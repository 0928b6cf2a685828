# CLI11 and nlohmann-json are header-only Debian packages. The cross toolchain finds
# packages only in its own sysroot, so both builds take them from the host's headers:
# their folders alone are linked into the build tree, never the rest of /usr/include.
set(KAVRIN_HEADER_ONLY_DIR ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${KAVRIN_HEADER_ONLY_DIR})
foreach(dir CLI nlohmann)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/setup.sh")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${KAVRIN_HEADER_ONLY_DIR}/${dir} SYMBOLIC)
endforeach()
add_library(kavrin_header_only INTERFACE)
target_include_directories(kavrin_header_only SYSTEM INTERFACE ${KAVRIN_HEADER_ONLY_DIR})
