# The native side's layers, lowest first. A module links only modules before it, so no library
# depends on one that depends on it: the base (lib) serves the areas, the areas are ordered by
# what they use of each other, and the assembly (app) sits above them all. Where a lower area
# needs something of a higher one, the caller hands it in.
set(QUORVEL_LAYERS
  common system_imports platform platform_host sim win32 shell shell_gtk fps
  lib
  power hardware net tweaks session gamecfg latency gameopt diagnostics cleanup
  app)

# quorvel_module(NAME SOURCES ... [DEPS ...])
# One static library per area of the native side, named quorvel_<NAME>. Every module sees the
# others through "area/header.hpp" includes rooted at src/. A module that links a module of a
# higher layer (or is missing from QUORVEL_LAYERS) stops the configuration.
function(quorvel_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  list(FIND QUORVEL_LAYERS ${name} own_layer)
  if(own_layer EQUAL -1)
    message(FATAL_ERROR "quorvel_${name}: add the module to QUORVEL_LAYERS (cmake/quorvel.cmake)")
  endif()
  foreach(dep IN LISTS M_DEPS)
    if(dep MATCHES "^quorvel_(.+)$")
      list(FIND QUORVEL_LAYERS ${CMAKE_MATCH_1} dep_layer)
      if(NOT dep_layer EQUAL -1 AND NOT dep_layer LESS own_layer)
        message(FATAL_ERROR "quorvel_${name} links ${dep}, which is not below it in QUORVEL_LAYERS")
      endif()
    endif()
  endforeach()
  add_library(quorvel_${name} STATIC ${M_SOURCES})
  target_include_directories(quorvel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quorvel_${name} PUBLIC ${M_DEPS} PRIVATE quorvel_warnings)
endfunction()

# quorvel_tests(NAME SOURCES ... DEPS ...)
# One GoogleTest executable per area; every test case is registered with CTest on its own.
function(quorvel_tests name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(quorvel_${name}_tests ${T_SOURCES})
  target_include_directories(quorvel_${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(quorvel_${name}_tests PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock quorvel_warnings)
  target_compile_definitions(quorvel_${name}_tests PRIVATE
    QUORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUORVEL_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QUORVEL_APP_EXE="$<TARGET_FILE:quorvel>")
  # A test PC's run-as call starts the application, never the test executable itself.
  add_dependencies(quorvel_${name}_tests quorvel)
  gtest_discover_tests(quorvel_${name}_tests DISCOVERY_TIMEOUT 60)
endfunction()

# Adds every area folder that has a CMakeLists.txt, so a new area needs no edit here.
macro(quorvel_add_area_folders)
  file(GLOB _areas LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _areas)
  foreach(_area IN LISTS _areas)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_area} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_area}/CMakeLists.txt)
      add_subdirectory(${_area})
    endif()
  endforeach()
endmacro()

# quorvel_embed_text(OUT_VAR INPUT NAMESPACE FUNCTION): a generated source whose function
# answers the bytes of INPUT; rebuilt when INPUT changes.
function(quorvel_embed_text out_var input namespace function)
  get_filename_component(name ${input} NAME_WE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded_${name}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAMESPACE=${namespace} -DFUNCTION=${function}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()

# quorvel_benchmark(NAME SOURCES ... DEPS ...): a Google Benchmark program, run on demand
# (never by ctest), built as bench_<NAME>.
find_package(benchmark QUIET)
function(quorvel_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT benchmark_FOUND)
    message(STATUS "Google Benchmark not found: bench_${name} is not built")
    return()
  endif()
  add_executable(bench_${name} ${B_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main quorvel_warnings)
endfunction()

# quorvel_fuzz_target(NAME DEPS ...): the fuzz target fuzz/NAME.cpp (an LLVMFuzzerTestOneInput)
# with its seed inputs in fuzz/corpus/NAME/, built as fuzz_NAME. With QUORVEL_FUZZ (clang's
# -fsanitize=fuzzer, scripts/fuzz) it is a libFuzzer program; otherwise it replays the files
# it is given, so every build compiles it and ctest runs its seeds (and its property checks).
function(quorvel_fuzz_target name)
  cmake_parse_arguments(F "" "" "DEPS" ${ARGN})
  add_executable(fuzz_${name} ${PROJECT_SOURCE_DIR}/fuzz/${name}.cpp)
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_${name} PRIVATE ${F_DEPS} quorvel_warnings)
  set(seeds ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(QUORVEL_FUZZ)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME fuzz.${name}.seeds COMMAND fuzz_${name} -runs=0 ${seeds})
  else()
    target_sources(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME fuzz.${name}.seeds COMMAND fuzz_${name} ${seeds})
  endif()
  set_tests_properties(fuzz.${name}.seeds PROPERTIES LABELS fuzz)
  add_dependencies(quorvel_fuzz_targets fuzz_${name})
endfunction()
