# Helpers shared by every folder's CMakeLists.

# tessalt_library(NAME DIR [DEPS ...]): a static library of every .cpp in DIR
# (not its sub-folders), or an interface library while DIR has none yet.
function(tessalt_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# tessalt_test(NAME DIR [LIBS ...]): one GoogleTest program of every *_test.cpp in DIR.
function(tessalt_test name dir)
  file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  if(NOT srcs)
    return()
  endif()
  file(GLOB support CONFIGURE_DEPENDS "${dir}/support/*.cpp")
  get_property(in_libraries GLOBAL PROPERTY TESSALT_SUPPORT_SOURCES)
  if(support AND in_libraries)
    list(REMOVE_ITEM support ${in_libraries})
  endif()
  add_executable(${name} ${srcs} ${support})
  target_link_libraries(${name} PRIVATE ${ARGN} tessalt_test_main GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TESSALT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESSALT_BINARY_DIR="${PROJECT_BINARY_DIR}"
    TESSALT_DATA_DIR="${TESSALT_DATA_OUT}")
  add_dependencies(${name} tessalt_data)
  # One value per property: a list would be split into property names.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT SDL_AUDIODRIVER=dummy ENVIRONMENT_MODIFICATION TESSALT_HEADLESS=set:1)
endfunction()

# tessalt_bench(NAME SOURCES... LIBS ...) is spelled out per folder in bench/.

# tessalt_fuzzer(NAME SOURCE LIBS...): a libFuzzer program; its seeds are in
# tests/fuzz/corpus/NAME.
function(tessalt_fuzzer name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY TESSALT_FUZZERS ${name})
endfunction()

find_package(Threads REQUIRED)
