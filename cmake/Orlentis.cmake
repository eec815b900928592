set(ORLENTIS_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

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
# The files of a group share one scope for their anonymous namespaces and static functions: a call of
# one file would bind to another file's helper of the same name without a word. So no two files of a
# module or test folder declare one file-local name (scripts/file-local-names --check, run by CI), and
# `make compile-alone` compiles each file that follows another in a group on its own, which finds an
# include that an earlier file of its group supplied. A file that cannot share a unit is marked before
# the module is declared (scripts/file-local-names --with-alone also lists what such files share):
#     set_source_files_properties(<File>.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
option(ORLENTIS_UNITY_BUILD "Compile the files of each module and test executable in groups" ON)
set(ORLENTIS_UNITY_BATCH_SIZE 16 CACHE STRING "Files per group of a unity build")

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

# The cost that makes ctest start a test of minutes first; without one (and before a run has recorded
# the real durations) it starts tests in the order they are listed.
set(ORLENTIS_FIRST_TEST_COST 1000)

# orlentis_test(<Module> [DEPS <targets>...] [GUI] [SERIAL] [EXCLUDE <filter>] [SERIAL_TESTS <filter>]
#               [FIRST_SUITES <suite>...])
# One test executable per module, <Module>Tests, from every .cpp in tests/<Module>; ctest runs each
# of its test suites as a test (see OrlentisTestSuites.cmake).
# GUI tests get a QApplication on the offscreen platform instead of a QCoreApplication.
# SERIAL suites run alone, for real-time checks (audio played and recorded) that other load would skew.
function(orlentis_test module)
  # EXCLUDE: a gtest filter of tests that run only through an add_test of their own (under a bus, a
  # display or with a folder to write into), so they are not also listed, and skipped, on their own.
  # SERIAL_TESTS: a gtest filter of tests that measure their process (a child's peak memory, its loop
  # under a flood): they run as one test of their own, alone, so that other tests' load does not
  # decide their figures.
  # FIRST_SUITES: suites that take minutes; ctest starts them before the rest (a cost of their own),
  # so that the run does not wait for them alone at its end.
  cmake_parse_arguments(ARG "GUI;SERIAL" "EXCLUDE;SERIAL_TESTS" "DEPS;FIRST_SUITES" ${ARGN})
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
  set(excluded ${ARG_EXCLUDE})
  if(ARG_SERIAL_TESTS)
    list(APPEND excluded ${ARG_SERIAL_TESTS})
    add_test(NAME ${module}SerialMeasurements COMMAND ${target} --gtest_filter=${ARG_SERIAL_TESTS})
    # Room for five cases of the watchdog's limit each and the exit's (tests/Architecture/check_test_limits.py).
    set_tests_properties(${module}SerialMeasurements PROPERTIES TIMEOUT 1020 RUN_SERIAL TRUE)
  endif()
  list(JOIN excluded ":" excludedFilter)
  # One ctest test per test suite, listed from the executable once it is built.
  list(JOIN ARG_FIRST_SUITES ":" first)
  _orlentis_test_suites(${target} "${excludedFilter}" "${ARG_SERIAL}" "${first}" "" "")
endfunction()

# An entry's limit at most: a suite whose cases need more runs as shards (OrlentisTestSuites.cmake),
# each well under CI's 90 minutes for the whole run.
set(ORLENTIS_MOST_TEST_SECONDS 3600)

# The ctest tests of <target>'s suites, written once it is built; with XVFB, only those of SUITES
# (':' between them), each on a display of its own.
function(_orlentis_test_suites target excludedFilter serial first xvfb suites)
  set(name ${target})
  if(xvfb)
    set(name ${target}_xvfb)
  endif()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  # Relinked (and so listed again) when the script that writes the entries changes.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ORLENTIS_CMAKE_DIR}/OrlentisTestSuites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXECUTABLE=$<TARGET_FILE:${target}> -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
      -D EXCLUDE=${excludedFilter} -D SERIAL=${serial} -D TIMEOUT=300 -D MOST_SECONDS=${ORLENTIS_MOST_TEST_SECONDS}
      -D FIRST=${first} -D FIRST_COST=${ORLENTIS_FIRST_TEST_COST} -D XVFB=${xvfb} -D SUITES=${suites}
      -D OUTPUT=${output} -P ${ORLENTIS_CMAKE_DIR}/OrlentisTestSuites.cmake
    VERBATIM)
  file(WRITE ${include}
    "if(EXISTS [==[${output}]==])\n  include([==[${output}]==])\n"
    "else()\n  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# orlentis_xvfb_suites(<Module> <xvfb-run> <suite>...)
# The suites of <Module>Tests run again on a display of their own (xvfb-run, the xcb platform) as
# "<suite>Xvfb", sharded as the others are, and started first.
function(orlentis_xvfb_suites module xvfb)
  list(JOIN ARGN ":" suites)
  _orlentis_test_suites(${module}Tests "" "" "${suites}" "${xvfb}" "${suites}")
endfunction()

# Precompiled headers. After unity groups, most of a unit's compile time is still the standard
# library's, Qt's and the test framework's headers (5 of a group's 15 s). Four small targets own one
# precompiled header each: the modules' (-O2) and the tests' (-O1 plus GoogleTest), each for code
# without and with Qt Widgets; every other target reuses the one its optimisation and Qt libraries
# match. Only headers that read no per-target macro belong here (QtTest reads QT_GUI_LIB and the
# like, so it stays out). A target built with flags of its own (another standard library mode) sets
# DISABLE_PRECOMPILE_HEADERS. Call orlentis_precompiled_headers() once all targets are declared.
option(ORLENTIS_PRECOMPILED_HEADERS "Reuse precompiled standard, Qt and GoogleTest headers" ON)
set(ORLENTIS_PCH_CORE_HEADERS
  <algorithm> <array> <atomic> <charconv> <chrono> <cmath> <coroutine> <cstdint> <cstring> <deque>
  <expected> <functional> <limits> <map> <memory> <mutex> <optional> <string> <string_view> <thread>
  <utility> <variant> <vector>
  <QByteArray> <QByteArrayView> <QCoreApplication> <QCryptographicHash> <QDateTime> <QDir> <QElapsedTimer>
  <QEvent> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QMap> <QObject>
  <QPointer> <QProcess> <QRegularExpression> <QSet> <QString> <QStringList> <QTemporaryDir> <QThread>
  <QTimer> <QUrl> <QUuid>
  <QCoro/QCoroTask>)
set(ORLENTIS_PCH_WIDGETS_HEADERS
  <QAbstractButton> <QApplication> <QHBoxLayout> <QImage> <QLabel> <QLineEdit> <QMenu> <QMessageBox>
  <QPainter> <QPushButton> <QVBoxLayout> <QWidget>)

# _orlentis_pch_owner(<name> <headers> <libraries>): a target whose only work is the header.
function(_orlentis_pch_owner name headers libraries)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the precompiled header that other targets reuse.\n")
  add_library(${name} STATIC ${source})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${libraries})
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# orlentis_pch_owners(<prefix> [TEST]): <prefix>Core and <prefix>Widgets, built with the current
# folder's compile options; TEST adds GoogleTest's header.
function(orlentis_pch_owners prefix)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  if(NOT ORLENTIS_PRECOMPILED_HEADERS)
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Core Widgets)
  find_package(QCoro6 REQUIRED COMPONENTS Core)
  set(core ${ORLENTIS_PCH_CORE_HEADERS})
  set(libraries QCoro6::Core)
  if(ARG_TEST)
    list(APPEND core <gtest/gtest.h>)
    list(APPEND libraries GTest::gtest)
  endif()
  _orlentis_pch_owner(${prefix}Core "${core}" "Qt6::Core;${libraries}")
  _orlentis_pch_owner(${prefix}Widgets "${core};${ORLENTIS_PCH_WIDGETS_HEADERS}" "Qt6::Widgets;${libraries}")
endfunction()

# _orlentis_links(<result> <target> <library>): whether <target> links <library>, directly or not.
function(_orlentis_links result target library)
  set(seen "")
  set(queue ${target})
  set(found FALSE)
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL library)
      set(found TRUE)
      break()
    endif()
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
      continue()
    endif()
    get_target_property(imported ${current} IMPORTED)
    set(links "")
    if(NOT imported)
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      # $<LINK_ONLY:X> as static libraries record their private links.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT link MATCHES "^\\$<")
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# The unit AUTOMOC compiles is empty in a target without a Q_OBJECT, Q_GADGET or Q_NAMESPACE, and
# loading a precompiled header for it costs more than all its other work (160 s against 8 s over a
# build). A class that gets one later only makes that unit compile without the header until cmake
# runs again.
function(_orlentis_skip_pch_for_empty_moc_unit target)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder})
    string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
    foreach(file IN ITEMS ${source} ${header})
      if(EXISTS ${file} AND NOT IS_DIRECTORY ${file})
        file(STRINGS ${file} macros REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(macros)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  get_target_property(binary ${target} BINARY_DIR)
  set_source_files_properties(${binary}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(_orlentis_targets_below result folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS folders)
    _orlentis_targets_below(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

# orlentis_precompiled_headers(<module prefix> <test prefix> <tests folder>): every C++ target reuses
# its owner's header; targets in <tests folder> the test owners', the rest the modules'.
function(orlentis_precompiled_headers module_prefix test_prefix tests_folder)
  if(NOT ORLENTIS_PRECOMPILED_HEADERS)
    return()
  endif()
  _orlentis_targets_below(targets ${CMAKE_SOURCE_DIR})
  set(owners ${module_prefix}Core ${module_prefix}Widgets ${test_prefix}Core ${test_prefix}Widgets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
    if(target IN_LIST owners OR NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR pic)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
    if(NOT sources MATCHES "\\.cpp(;|$)" OR disabled)
      continue()
    endif()
    # The headers are Qt's: a target without Qt has neither their include folders nor their -fPIC.
    _orlentis_links(qt ${target} Qt6::Core)
    if(NOT qt)
      continue()
    endif()
    get_target_property(folder ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX tests_folder "${folder}" NORMALIZE in_tests)
    if(in_tests)
      set(prefix ${test_prefix})
    else()
      set(prefix ${module_prefix})
    endif()
    _orlentis_skip_pch_for_empty_moc_unit(${target})
    _orlentis_links(widgets ${target} Qt6::Widgets)
    if(widgets)
      target_precompile_headers(${target} REUSE_FROM ${prefix}Widgets)
    else()
      target_precompile_headers(${target} REUSE_FROM ${prefix}Core)
    endif()
  endforeach()
endfunction()
