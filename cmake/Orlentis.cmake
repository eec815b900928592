# orlentis_module(<Name> [DEPS <targets>...])
# A static library from every .cpp in src/<Name>; headers are included as "<Name>/<Type>.h".
function(orlentis_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# orlentis_test(<Module> [DEPS <targets>...] [GUI] [SERIAL] [EXCLUDE <filter>] [SERIAL_TESTS <filter>])
# One test executable per module, <Module>Tests, from every .cpp in tests/<Module>.
# GUI tests get a QApplication on the offscreen platform instead of a QCoreApplication.
# SERIAL tests run alone, for real-time checks (audio played and recorded) that other load would skew.
function(orlentis_test module)
  # EXCLUDE: a gtest filter of tests that run only through an add_test of their own (under a bus, a
  # display or with a folder to write into), so they are not also listed, and skipped, on their own.
  # SERIAL_TESTS: a gtest filter of tests that measure their process (a child's peak memory, its loop
  # under a flood): they run as one test of their own, alone, so that other tests' load does not
  # decide their figures.
  cmake_parse_arguments(ARG "GUI;SERIAL" "EXCLUDE;SERIAL_TESTS" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target ${module}Tests)
  add_executable(${target} ${sources})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE OrlentisTestMainGui)
  else()
    target_link_libraries(${target} PRIVATE OrlentisTestMain)
  endif()
  target_link_libraries(${target} PRIVATE ${module} ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE
    ORLENTIS_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ORLENTIS_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set(properties TIMEOUT 300)
  if(ARG_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  set(excluded ${ARG_EXCLUDE})
  if(ARG_SERIAL_TESTS)
    list(APPEND excluded ${ARG_SERIAL_TESTS})
    add_test(NAME ${module}SerialMeasurements COMMAND ${target} --gtest_filter=${ARG_SERIAL_TESTS})
    set_tests_properties(${module}SerialMeasurements PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
  endif()
  if(excluded)
    list(JOIN excluded ":" excludedFilter)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${excludedFilter}" PROPERTIES ${properties})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()
