# One precompiled header shared by many programs: most of a test or
# benchmark file's compile time goes to parsing the standard library and the
# test framework's headers, once per translation unit (once per batch in a
# unity build). A holder target compiles those headers once with the
# group's definitions; every program of the group with the group's compile
# options reuses its precompiled header. A program's definitions of its own
# (a path of another target, QT_NO_KEYWORDS) name nothing those headers
# test, so the header stays valid for it; one the headers do test must be a
# definition of the whole group (_REENTRANT, which the SDL and threads
# flags of some programs set).

# quarn_shared_pch(<holder> GROUP <global property> DEFINITIONS <defs...>
#                  LIBRARIES <targets...> HEADERS <headers...>)
#   <holder>: the program made here that compiles HEADERS with the
#   group's DEFINITIONS and the include folders of LIBRARIES. GROUP names
#   the global property that lists the group's targets.
function(quarn_shared_pch holder)
  cmake_parse_arguments(P "" "GROUP" "DEFINITIONS;LIBRARIES;HEADERS" ${ARGN})
  get_property(targets GLOBAL PROPERTY ${P_GROUP})
  if(NOT targets)
    return()
  endif()
  # The holder is a program of its own, compiled as the programs that reuse
  # its header are (position-independent executable code).
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${holder}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "int main() { return 0; }\n")
  add_executable(${holder} ${src})
  set_target_properties(${holder} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${holder} PRIVATE ${P_LIBRARIES})
  target_compile_definitions(${holder} PRIVATE ${P_DEFINITIONS})
  target_precompile_headers(${holder} PRIVATE ${P_HEADERS})
  get_target_property(holderOpts ${holder} COMPILE_OPTIONS)
  foreach(t ${targets})
    get_target_property(opts ${t} COMPILE_OPTIONS)
    if("${opts}" STREQUAL "${holderOpts}")
      target_precompile_headers(${t} REUSE_FROM ${holder})
      # Qt's programs must be compiled as position-independent code (-fPIC,
      # not the executables' -fPIE); the header is valid only for programs
      # compiled as it was, so the whole group is.
      target_compile_options(${t} PRIVATE -fPIC)
    endif()
  endforeach()
  target_compile_options(${holder} PRIVATE -fPIC)
  # clang writes the header's time into the file; without it the compiler
  # cache can keep the header and the objects made with it.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${holder} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()
