# lld links the many test and fuzz executables, each with most of the application's static
# libraries, in a fraction of GNU ld's time.
find_program(ORLENTIS_LLD NAMES ld.lld)
option(ORLENTIS_USE_LLD "Link with lld where it is installed" ON)
if(ORLENTIS_LLD AND ORLENTIS_USE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Unity builds. Most of a file's compile time goes to the standard library's and Qt's headers, which
# nearly every file includes; compiled in groups of ORLENTIS_UNITY_BATCH_SIZE, a module's or a test's
# files read them once per group. The groups include their files by paths relative to an include
# folder (src or tests), so ccache with CCACHE_BASEDIR still finds a group compiled in another clone.
# A file that cannot share a unit (a name of its own file scope that another file of the module
# defines too) is marked before the module is declared:
#     set_source_files_properties(<File>.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
option(ORLENTIS_UNITY_BUILD "Compile the files of each module and test executable in groups" ON)
set(ORLENTIS_UNITY_BATCH_SIZE 8 CACHE STRING "Files per group of a unity build")

# _orlentis_unity(<target> <include folder> <sources>...): compiles the .cpp files among <sources>
# in groups, each a generated file that includes them as seen from <include folder>.
function(_orlentis_unity target root)
  if(NOT ORLENTIS_UNITY_BUILD)
    return()
  endif()
  set(grouped "")
  set(content "")
  set(count 0)
  set(index 0)
  set(last "")
  foreach(source IN LISTS ARGN)
    if(source MATCHES "\\.cpp$")
      get_source_file_property(alone ${source} SKIP_UNITY_BUILD_INCLUSION)
      if(NOT alone)
        list(APPEND grouped ${source})
        set(last ${source})
      endif()
    endif()
  endforeach()
  list(LENGTH grouped total)
  if(total LESS 2)
    return()
  endif()
  foreach(source IN LISTS grouped)
    file(RELATIVE_PATH relative ${root} ${source})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL ORLENTIS_UNITY_BATCH_SIZE OR source STREQUAL last)
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/unity_${index}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "${content}" @ONLY)
      target_sources(${target} PRIVATE ${unit})
      # GCC takes every file but the unit itself for a header, and warns of a type of external
      # linkage with a member of an anonymous-namespace type (a coroutine frame's) as it would there.
      set_source_files_properties(${unit} PROPERTIES SKIP_AUTOGEN ON
        COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
      set(content "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set_source_files_properties(${grouped} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# orlentis_module(<Name> [DEPS <targets>...])
# A static library from every .cpp in src/<Name>; headers are included as "<Name>/<Type>.h".
function(orlentis_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  # The folder above the module's, src, is an include folder in the fuzz project too.
  get_filename_component(modules_dir ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  _orlentis_unity(${name} ${modules_dir} ${sources})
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
  get_filename_component(tests_dir ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  _orlentis_unity(${target} ${tests_dir} ${sources})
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
