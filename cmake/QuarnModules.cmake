# Helpers that keep one library target per module and one test program per
# module. Sources are globbed so that adding a file needs no CMake edit.

include(QuarnUnityApart)
include(QuarnPch)

# quarn_unity(<target>)
#   In a unity build (QUARN_UNITY, CI's full builds) the target's sources are
#   compiled in batches of QUARN_UNITY_BATCH files: a batch parses the
#   standard library and the shared headers once instead of once per file.
#   An edit recompiles its whole batch, so the option is meant for full
#   builds. Files of a batch share one translation unit: file-local names
#   (unnamed namespaces, static functions), macros and file-scope `using
#   namespace` must not clash. A file that cannot share a batch is listed in
#   cmake/QuarnUnityApart.cmake and compiled alone. Call it in the folder
#   that defines the target.
function(quarn_unity target)
  if(NOT QUARN_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUARN_UNITY_BATCH})
  get_target_property(srcs ${target} SOURCES)
  foreach(src ${srcs})
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    if(rel IN_LIST QUARN_UNITY_APART)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# quarn_module(<name> [DIR <dir>] [ROOMS] [DEPS <targets...>])
#   Builds src/<dir or name>/*.cpp (not recursing into sub-modules) into the
#   static library quarn_<name>. Headers are included as "<module>/<file>.h".
#   ROOMS: the module's sub-folders are rooms of the same library (one level
#   deep, headers included as "<module>/<room>/<file>.h"), not modules; a
#   sub-folder with a CMakeLists.txt of its own is a module and not a room.
function(quarn_module name)
  cmake_parse_arguments(M "SHARED;ROOMS" "DIR" "DEPS" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${name})
  endif()
  set(patterns ${CMAKE_SOURCE_DIR}/src/${M_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/src/${M_DIR}/*.c)
  if(M_ROOMS)
    list(APPEND patterns ${CMAKE_SOURCE_DIR}/src/${M_DIR}/*/*.cpp ${CMAKE_SOURCE_DIR}/src/${M_DIR}/*/*.c)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${patterns})
  if(M_ROOMS)
    file(GLOB subs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/src/${M_DIR}/*)
    foreach(d ${subs})
      if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt)
        list(FILTER srcs EXCLUDE REGEX "^${d}/")
      endif()
    endforeach()
  endif()
  if(M_SHARED)
    add_library(quarn_${name} SHARED ${srcs})
  else()
    add_library(quarn_${name} STATIC ${srcs})
  endif()
  target_include_directories(quarn_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(quarn_${name} PUBLIC ${M_DEPS})
  quarn_unity(quarn_${name})
endfunction()

# quarn_test(<name> [DIR <dir>] [DEPS <targets...>] [PER_CASE] [LONG_CASES <regex>])
#   Builds tests/<dir or name>/*.cpp into test_<name>, linked with GoogleTest
#   and the shared entry in tests/support/main.cpp (which fixes the headless
#   environment), and registers its cases with CTest: a suite's cases run in
#   one process, or, with PER_CASE, every case in a process of its own (see
#   QuarnTestCases.cmake); cases matching LONG_CASES get a longer timeout.
# _REENTRANT: as the SDL and threads flags of some test programs set it,
# for all, so they share one precompiled header (cmake/QuarnPch.cmake).
set(QUARN_TEST_DEFINITIONS _REENTRANT
  QUARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QUARN_BINARY_DIR="${CMAKE_BINARY_DIR}"
  QUARN_GAME_DIR="${QUARN_GAME_DIR}")
function(quarn_test name)
  cmake_parse_arguments(T "PER_CASE" "DIR;LONG_CASES" "DEPS" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${name})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${T_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  set_target_properties(test_${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} quarn_testsupport GTest::gtest GTest::gmock)
  target_compile_definitions(test_${name} PRIVATE ${QUARN_TEST_DEFINITIONS})
  # Most of a test file's compile time goes to parsing the standard library
  # and GoogleTest headers; the unity build parses them once per batch, and
  # the shared precompiled header (tests/CMakeLists.txt) once for all.
  quarn_unity(test_${name})
  set_property(GLOBAL APPEND PROPERTY QUARN_TEST_TARGETS test_${name})
  # The cases are listed when the program is linked; CTest reads the file
  # written then (a program not built yet shows as one failing test).
  set(base ${CMAKE_CURRENT_BINARY_DIR}/test_${name})
  add_custom_command(TARGET test_${name} POST_BUILD
    BYPRODUCTS ${base}_cases.cmake
    COMMAND ${CMAKE_COMMAND}
      -D TEST_EXECUTABLE=$<TARGET_FILE:test_${name}>
      -D TEST_WORKING_DIR=${CMAKE_BINARY_DIR}/tests
      -D CTEST_FILE=${base}_cases.cmake
      -D PER_CASE=${T_PER_CASE}
      "-D LONG_CASES=${T_LONG_CASES}"
      -P ${CMAKE_SOURCE_DIR}/cmake/QuarnTestCases.cmake
    VERBATIM)
  file(WRITE ${base}_include.cmake
    "if(EXISTS \"${base}_cases.cmake\")\n"
    "  include(\"${base}_cases.cmake\")\n"
    "else()\n"
    "  add_test(test_${name}_NOT_BUILT test_${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# quarn_game_folder(): makes the target game_folder (once), which stands for
#   the whole demo game folder (QUARN_GAME_DIR): every game_* target that
#   data/ and the generators under tools/ define. The targets are found, not
#   listed, so a new generator is waited for without an edit here. Call it
#   after data/ and tools/ are added.
function(quarn_game_folder)
  if(TARGET game_folder)
    return()
  endif()
  set(parts)
  set(dirs ${CMAKE_SOURCE_DIR}/data ${CMAKE_SOURCE_DIR}/tools)
  while(dirs)
    list(POP_FRONT dirs d)
    get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
    list(FILTER targets INCLUDE REGEX "^game_")
    list(APPEND parts ${targets})
    get_property(subs DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
  endwhile()
  if(NOT parts)
    message(FATAL_ERROR "quarn_game_folder: no game_* target under data/ or tools/")
  endif()
  add_custom_target(game_folder)
  add_dependencies(game_folder ${parts})
endfunction()

# quarn_bench(<name> SOURCES <sources...> DEPS <targets...>)
#   Builds bench_<name> into <build>/bench/. Benchmarks measure the demo
#   game's own data: every one gets QUARN_GAME_DIR and is built after the
#   whole demo game folder (game_folder), so a benchmark built on its own
#   finds the files it reads.
set(QUARN_BENCH_DEFINITIONS _REENTRANT QUARN_GAME_DIR="${QUARN_GAME_DIR}")
function(quarn_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark)
  # The shared benchmark helpers are included as "support/...".
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_compile_definitions(bench_${name} PRIVATE ${QUARN_BENCH_DEFINITIONS})
  set_property(GLOBAL APPEND PROPERTY QUARN_BENCH_TARGETS bench_${name})
  quarn_game_folder()
  add_dependencies(bench_${name} game_folder)
endfunction()

# quarn_fuzz(<name> <sources...> DEPS <targets...>)
function(quarn_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${F_SOURCES})
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(fuzz_${name} PRIVATE ${F_DEPS})
  # The targets' shared helpers (fuzz/support).
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/support)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# quarn_add_subfolders(): adds every sub-folder of the current folder that
# has a CMakeLists.txt (test, benchmark and tool rooms are found, not listed).
function(quarn_add_subfolders)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(d ${dirs})
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# quarn_leak_suppressions(): in a sanitized build, compiles the leak
# checker's suppressions (src/platform/leakcheck/suppressions.cpp) into every
# program: the tests, the benchmarks, the fuzz targets, the applications and
# the generators of the demo game folder. The programs are found, not
# listed. Call it once, after every folder was added.
function(quarn_leak_suppressions)
  set(file ${CMAKE_SOURCE_DIR}/src/platform/leakcheck/suppressions.cpp)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs d)
    get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      get_target_property(imported ${t} IMPORTED)
      if(type STREQUAL "EXECUTABLE" AND NOT imported)
        target_sources(${t} PRIVATE ${file})
      endif()
    endforeach()
    get_property(subs DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
  endwhile()
endfunction()
