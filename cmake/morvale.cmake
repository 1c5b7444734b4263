# morvale_library_headers(TARGET DIR): DIR/include is public, DIR itself private.
function(morvale_library_headers name dir)
  target_include_directories(${name} PUBLIC ${dir}/include PRIVATE ${dir})
endfunction()

# morvale_private_headers(TARGET LIB ...): lets a library's own tests, benchmarks and fuzzers
# include its private headers (relative to src/LIB, e.g. "detail/record.hpp").
function(morvale_private_headers name)
  foreach(lib ${ARGN})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src/${lib})
  endforeach()
endfunction()

# morvale_library(NAME DIR [DEPS ...] [PRIVATE_DEPS ...]): one static library per subsystem,
# sources globbed from its folder. Its public headers live in DIR/include/<lib>/ and are all its
# dependents see; everything else in DIR (detail/, the styles' folders) is private to the library
# and to whatever names it through morvale_private_headers. DEPS are seen through its headers;
# PRIVATE_DEPS only by its sources.
function(morvale_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  morvale_library_headers(${name} ${dir})
  target_compile_options(${name} PRIVATE ${MORVALE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# morvale_test(NAME DIR [DEPS ...] [PRIVATE_OF LIB ...] [FILTER GTEST_FILTER]): one GoogleTest
# executable per tests/ folder; PRIVATE_OF names the libraries whose private headers it tests,
# FILTER (a --gtest_filter pattern) the tests of it that CTest runs, all of them without one.
function(morvale_test name dir)
  cmake_parse_arguments(ARG "" "FILTER" "DEPS;PRIVATE_OF" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  morvale_private_headers(${name} ${ARG_PRIVATE_OF})
  target_compile_options(${name} PRIVATE ${MORVALE_WARNINGS} ${MORVALE_TEST_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(filter "")
  if(ARG_FILTER)
    set(filter TEST_FILTER ${ARG_FILTER})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES TIMEOUT 600)
endfunction()
