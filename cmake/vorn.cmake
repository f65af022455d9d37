# Shared build settings: warnings, sanitizers, and the helpers that every
# folder uses to declare its library and its test executable.

add_compile_options(-Wall -Wextra)

if(VORN_ASAN AND VORN_TSAN)
  message(FATAL_ERROR "VORN_ASAN and VORN_TSAN cannot be combined")
endif()
if(VORN_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VORN_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(VORN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VORN_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  if(VORN_ASAN OR VORN_TSAN)
    message(FATAL_ERROR "VORN_FUZZ brings its own sanitizers; leave VORN_ASAN and VORN_TSAN off")
  endif()
  # Coverage for the fuzzer in every library; the harnesses link the fuzzer itself.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)

# vorn_library(<target> DEPS <targets...>)
# Every *.cpp directly in the calling folder is the library's source; the
# repository root is the include root, so headers are named by folder
# ("foundation/strings.h").
function(vorn_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()
endfunction()

# vorn_tests(<executable> DEPS <targets...>)
# One test executable per folder from tests/*.cpp. Test cases whose suite or
# name starts with "Slow" get the label "slow"; `ctest -LE slow` skips them.
function(vorn_tests exe)
  if(NOT VORN_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${exe} ${sources} ${PROJECT_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${exe}
    TEST_FILTER "-Slow*.*:*.Slow*"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS fast TIMEOUT 120)
  gtest_discover_tests(${exe}
    TEST_FILTER "Slow*.*:*.Slow*"
    TEST_SUFFIX ".slow"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS slow TIMEOUT 300)
endfunction()
