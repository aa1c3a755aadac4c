# The Windows build (cmake/mingw-w64-x86_64.cmake; scripts/build-windows): the platform-neutral
# libraries, the Win32 side of the platform seam and the programs that run on Windows, with their
# tests run under Wine by ctest.

# Header-only libraries come from the build machine's Debian packages. Only their own folders are
# put on the include path: /usr/include as a whole holds the Linux C library's headers, which
# must never reach a Windows compile.
set(QUORVEL_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${QUORVEL_HOST_HEADERS})
foreach(folder nlohmann tl)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/setup")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${QUORVEL_HOST_HEADERS}/${folder} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${QUORVEL_HOST_HEADERS})
add_library(tl::expected INTERFACE IMPORTED)
target_include_directories(tl::expected SYSTEM INTERFACE ${QUORVEL_HOST_HEADERS})

find_package(Threads REQUIRED)

# GoogleTest built from the sources Debian's googletest package ships (it names its targets GTest::*).
set(QUORVEL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian: googletest)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUORVEL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# Test programs run under Wine, in the prefix the test command made for this run.
set(QUORVEL_WINE_RUN ${PROJECT_SOURCE_DIR}/scripts/wine-run)

include(cmake/quorvel.cmake)

# quorvel_windows_tests(NAME SOURCES ... DEPS ...)
# A GoogleTest program for Windows, registered with ctest as one test run under Wine: listing
# each case would start Wine once per case.
function(quorvel_windows_tests name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(quorvel_${name}_tests ${T_SOURCES})
  target_include_directories(quorvel_${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(quorvel_${name}_tests PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock quorvel_warnings)
  target_compile_definitions(quorvel_${name}_tests PRIVATE QUORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME windows.${name} COMMAND ${QUORVEL_WINE_RUN} $<TARGET_FILE:quorvel_${name}_tests>)
  set_tests_properties(windows.${name} PROPERTIES LABELS windows)
endfunction()

enable_testing()
add_subdirectory(src/common)
add_subdirectory(src/platform)
add_subdirectory(tests/platform/win32)
