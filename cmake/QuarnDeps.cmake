# Third-party libraries, all from Debian's packages (scripts/setup installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)

if(QUARN_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUARN_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Each pkg-config module becomes an imported target PkgConfig::<NAME>, made on
# first request so that a module only needs what it uses.
macro(quarn_pkg var)
  if(NOT TARGET PkgConfig::${var})
    pkg_check_modules(${var} REQUIRED IMPORTED_TARGET ${ARGN})
  endif()
endmacro()
