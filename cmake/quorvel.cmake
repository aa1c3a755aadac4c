# quorvel_module(NAME SOURCES ... [DEPS ...])
# One static library per area of the native side, named quorvel_<NAME>. Every module sees the
# others through "area/header.hpp" includes rooted at src/.
function(quorvel_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(quorvel_${name} STATIC ${M_SOURCES})
  target_include_directories(quorvel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quorvel_${name} PUBLIC ${M_DEPS} PRIVATE quorvel_warnings)
  # The application shell (lib) serves every area and also assembles them (their commands), so
  # some libraries refer to each other; the linker then needs to see such a group more than once.
  set_property(TARGET quorvel_${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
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
