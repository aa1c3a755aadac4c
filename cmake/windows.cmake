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
enable_language(C)

# The C libraries the shell needs, built from Debian's own sources for them (scripts/setup
# fetches them into .cache/debian-src).
set(QUORVEL_DEBIAN_SOURCES ${PROJECT_SOURCE_DIR}/.cache/debian-src CACHE PATH "Unpacked Debian source packages")
function(quorvel_debian_source out package)
  file(GLOB found LIST_DIRECTORIES true ${QUORVEL_DEBIAN_SOURCES}/${package}-[0-9]*)
  list(FILTER found EXCLUDE REGEX "\\.(tar|dsc)")
  if(NOT found)
    message(FATAL_ERROR "The sources of ${package} are not in ${QUORVEL_DEBIAN_SOURCES}: run scripts/setup")
  endif()
  list(GET found 0 dir)
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# Brotli's decoder: the embedded interface's files are stored compressed.
quorvel_debian_source(brotli_dir brotli)
file(GLOB brotli_sources ${brotli_dir}/c/common/*.c ${brotli_dir}/c/dec/*.c)
add_library(quorvel_brotli_decoder STATIC ${brotli_sources})
target_include_directories(quorvel_brotli_decoder SYSTEM PUBLIC ${brotli_dir}/c/include)
target_compile_options(quorvel_brotli_decoder PRIVATE -w)

# libsodium, for the update's signature: its portable C sources (no configure: the portable
# implementations need none), with the version header its own Windows build ships.
quorvel_debian_source(sodium_dir libsodium)
file(GLOB_RECURSE sodium_sources ${sodium_dir}/src/libsodium/*.c)
# It sits apart from its neighbours here, so it names export.h by its folder.
file(READ ${sodium_dir}/builds/msvc/version.h sodium_version)
string(REPLACE "\"export.h\"" "\"sodium/export.h\"" sodium_version "${sodium_version}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/sodium-include/sodium/version.h CONTENT "${sodium_version}" @ONLY)
add_library(quorvel_sodium STATIC ${sodium_sources})
target_include_directories(quorvel_sodium SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/sodium-include ${sodium_dir}/src/libsodium/include
  PRIVATE ${CMAKE_BINARY_DIR}/sodium-include/sodium ${sodium_dir}/src/libsodium/include/sodium)
target_compile_definitions(quorvel_sodium PUBLIC SODIUM_STATIC PRIVATE NATIVE_LITTLE_ENDIAN=1)
target_compile_options(quorvel_sodium PRIVATE -w)
target_link_libraries(quorvel_sodium PRIVATE advapi32)

# cpp-httplib for quorvel-dev serve, on Winsock: the whole header of Debian's sources (its
# package's header leaves the implementation to a Linux library). The Linux build's name for it.
quorvel_debian_source(httplib_dir cpp-httplib)
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB SYSTEM INTERFACE ${httplib_dir})
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32)

# SQLite, for the local account service's database: the amalgamation that SQLite's own build makes
# from Debian's sources with the build machine's compiler and tclsh (scripts/build-windows makes
# it), compiled here for Windows, its threads on, no loadable extensions.
set(QUORVEL_SQLITE_AMALGAMATION "" CACHE PATH "The folder holding sqlite3.c and sqlite3.h made from Debian's sources")
if(NOT EXISTS "${QUORVEL_SQLITE_AMALGAMATION}/sqlite3.c")
  message(FATAL_ERROR "QUORVEL_SQLITE_AMALGAMATION holds no sqlite3.c: build through scripts/build-windows")
endif()
add_library(quorvel_sqlite STATIC ${QUORVEL_SQLITE_AMALGAMATION}/sqlite3.c)
target_include_directories(quorvel_sqlite SYSTEM PUBLIC ${QUORVEL_SQLITE_AMALGAMATION})
target_compile_definitions(quorvel_sqlite PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0
  SQLITE_WIN32_NO_ANSI)
target_compile_options(quorvel_sqlite PRIVATE -w)
add_library(PkgConfig::SQLITE3 ALIAS quorvel_sqlite)
add_library(PkgConfig::SODIUM ALIAS quorvel_sodium)

# The interface's files are compressed by the build machine's quorvel-embed-ui
# (scripts/build-windows builds it first).
set(QUORVEL_HOST_EMBED_UI "" CACHE FILEPATH "quorvel-embed-ui built for the build machine")
if(NOT QUORVEL_HOST_EMBED_UI)
  message(FATAL_ERROR "QUORVEL_HOST_EMBED_UI names no program: build through scripts/build-windows")
endif()
add_executable(quorvel-embed-ui IMPORTED)
set_target_properties(quorvel-embed-ui PROPERTIES IMPORTED_LOCATION ${QUORVEL_HOST_EMBED_UI})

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

# The programs' resources, compiled by mingw-w64's windres: the application manifest
# (src/windows/quorvel.manifest) in every program a person starts, and quorvel.exe's icon and
# version record.
enable_language(RC)
set(QUORVEL_MANIFEST ${PROJECT_SOURCE_DIR}/src/windows/quorvel.manifest)
set(QUORVEL_ICON ${PROJECT_SOURCE_DIR}/icons/icon.ico)
# A toolchain that ships mingw-w64's default manifest links it into every program; a second
# manifest (resource type 24, id 1) would then fail the link as a duplicate, so the compiler's
# own list of final objects is given again without it.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=default-manifest.o
  OUTPUT_VARIABLE default_manifest OUTPUT_STRIP_TRAILING_WHITESPACE)
if(IS_ABSOLUTE "${default_manifest}" AND EXISTS "${default_manifest}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpspecs OUTPUT_VARIABLE compiler_specs)
  string(REGEX MATCH "\\*endfile:\n[^\n]*" endfile_spec "${compiler_specs}")
  string(REPLACE "%{!shared:%:if-exists(default-manifest.o%s)}" "" endfile_spec "${endfile_spec}")
  file(WRITE ${CMAKE_BINARY_DIR}/no-default-manifest.specs "${endfile_spec}\n\n")
  add_link_options(-specs=${CMAKE_BINARY_DIR}/no-default-manifest.specs)
endif()

# quorvel_windows_resources(TARGET TEMPLATE): src/windows/TEMPLATE.rc.in, filled in with the
# manifest's and icon's paths and the project's version, compiled into TARGET.
function(quorvel_windows_resources target template)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/src/windows/${template}.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${QUORVEL_MANIFEST};${QUORVEL_ICON}")
endfunction()

include(cmake/ui.cmake)

enable_testing()
add_subdirectory(src)
add_subdirectory(tools/quorvel-dev)
# The local account service (and the release kit it serves releases with).
add_subdirectory(tools/release-server)
add_subdirectory(tools/account-service)
add_subdirectory(tests/platform/win32)
add_subdirectory(tests/windows)
