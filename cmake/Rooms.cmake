# One static library per room under src/. Sources are picked up by glob so that a new
# class needs no CMake edit; CONFIGURE_DEPENDS re-globs on every build.
# EXCLUDE names files (without extension) that belong to a target of their own.
function(quorvex_room name)
  cmake_parse_arguments(ROOM "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # A room's main.cpp belongs to its executable, not to the library.
  foreach(excluded main ${ROOM_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "/${excluded}\\.(cpp|h)$")
  endforeach()
  add_library(quorvex_${name} STATIC ${sources})
  quorvex_unity_build(quorvex_${name})
  target_include_directories(quorvex_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(quorvex_${name} PUBLIC ${ROOM_DEPENDS})
  # The platform room, the lowest, builds the rooms' precompiled header; the others reuse it.
  if(name STREQUAL "platform")
    target_precompile_headers(quorvex_${name} PRIVATE ${QUORVEX_ROOM_PCH_HEADERS})
  else()
    target_precompile_headers(quorvex_${name} REUSE_FROM quorvex_platform)
  endif()
  quorvex_track_sources(quorvex_${name})
endfunction()

# One GoogleTest executable per room under tests/, every *.cpp in the folder, with the
# shared test main. Each test case becomes its own ctest test. Called from tests/<room>/
# CMakeLists.txt, which tests/CMakeLists.txt includes.
# HEAVY names, as a GoogleTest filter ("Suite.*:*Other.*", or "*"), the cases that start a web
# engine, the real app or an audio server: each takes two of ctest's slots (PROCESSORS), so a
# two-core machine runs one of them at a time with nothing beside it, and an eight-core one
# four. DESKTOP names those of them that hold the real app's shared desktop (AppDesktop.h): ctest
# runs them one after another (RESOURCE_LOCK), so none waits for another within its time limit.
# LONG names cases that wait on a real server's own pace for minutes (a server that lets a client
# send one line a second), or on a watch's own window on a busy machine: they get a longer time
# limit, and take no more of the machine than the room's other cases (two slots where it names
# HEAVY ones).
function(quorvex_room_tests name)
  cmake_parse_arguments(T "" "HEAVY;DESKTOP;LONG" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
  add_executable(test_${name} ${sources})
  quorvex_unity_build(test_${name})
  set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE quorvex_testsupport ${T_LIBS})
  # GoogleTest and the Qt headers every test uses, precompiled once with the test support
  # library; QtPrinters.h (readable Qt values in failure messages) thereby reaches every test.
  target_precompile_headers(test_${name} REUSE_FROM quorvex_testsupport)
  target_compile_options(test_${name} PRIVATE ${QUORVEX_TEST_COMPILE_OPTIONS})
  target_compile_definitions(test_${name} PRIVATE
    QUORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUORVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  quorvex_track_sources(test_${name})
  set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  set(properties TIMEOUT 180)
  if(T_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  set(excluded "")
  if(T_LONG)
    set(long_properties TIMEOUT 900)
    # A long case of a room with heavy ones may be heavy itself: it takes its two slots too.
    if(T_HEAVY)
      list(APPEND long_properties PROCESSORS 2)
    endif()
    if(T_ENVIRONMENT)
      list(APPEND long_properties ENVIRONMENT "${T_ENVIRONMENT}")
    endif()
    gtest_discover_tests(test_${name} ${discovery} TEST_FILTER "${T_LONG}"
      TEST_LIST test_${name}_long_cases PROPERTIES ${long_properties})
    set(excluded ":${T_LONG}")
  endif()
  if(NOT T_HEAVY)
    if(T_LONG)
      gtest_discover_tests(test_${name} ${discovery} TEST_FILTER "-${T_LONG}"
        PROPERTIES ${properties})
    else()
      gtest_discover_tests(test_${name} ${discovery} PROPERTIES ${properties})
    endif()
    return()
  endif()
  set(light "-${T_HEAVY}${excluded}")
  if(T_LONG)
    set(heavy "${T_HEAVY}-${T_LONG}")
  else()
    set(heavy "${T_HEAVY}")
  endif()
  if(T_DESKTOP)
    string(APPEND light ":${T_DESKTOP}")
    if(T_LONG)
      string(APPEND heavy ":${T_DESKTOP}")
    else()
      string(APPEND heavy "-${T_DESKTOP}")
    endif()
    gtest_discover_tests(test_${name} ${discovery} TEST_FILTER "${T_DESKTOP}"
      TEST_LIST test_${name}_desktop_cases
      PROPERTIES ${properties} PROCESSORS 2 RESOURCE_LOCK quorvex_real_app_desktop)
  endif()
  gtest_discover_tests(test_${name} ${discovery} TEST_FILTER "${heavy}"
    TEST_LIST test_${name}_heavy_cases PROPERTIES ${properties} PROCESSORS 2)
  if(NOT T_HEAVY STREQUAL "*")
    gtest_discover_tests(test_${name} ${discovery} TEST_FILTER "${light}"
      TEST_LIST test_${name}_light_cases PROPERTIES ${properties})
  endif()
endfunction()

# Headers nearly every source includes, precompiled once for all rooms and once for all tests
# (a precompiled header per target cost more to build than it saved). The lists stay lean: a
# header in them is loaded by every compile.
set(QUORVEX_ROOM_PCH_HEADERS
  <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList>
  <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUuid> <QVariant>
  <functional> <memory> <optional>)
# Tests are built for checking behaviour, not speed: optimising them and full debug information
# cost a third of the clean build. Line tables keep backtraces of a crashing test readable.
set(QUORVEX_TEST_COMPILE_OPTIONS -O0 -g1)

set(QUORVEX_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QList> <QObject> <QSet> <QSignalSpy> <QString> <QStringList> <QTemporaryDir> <QTimer>
  <QUuid> <QVariant>
  <functional> <memory> <optional>
  ${CMAKE_SOURCE_DIR}/tests/support/QtPrinters.h)

# Sources are compiled eight to a unit: the headers and templates they share are worked
# through once per unit, not once per file, which took the clean build's compile time down by
# about two fifths. Names in a file's anonymous namespace therefore share a unit with seven other
# files: give helpers and constants names of their own (QUORVEX_UNITY_BUILD=OFF compiles file by
# file, to see which file a clash comes from).
option(QUORVEX_UNITY_BUILD "Compile the sources of a target eight to a unit" ON)
function(quorvex_unity_build target)
  if(QUORVEX_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # In a unit every source is an included file, and GCC then takes a fixture in an anonymous
    # namespace for a header's type escaping its file.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Ninja's AUTOMOC step does not rerun when a glob brings in a new source, so a new file's
# "#include "X.moc"" (or a new header's moc) would go missing until a clean build. When the
# target's source listing changes, drop the step's timestamp so that it runs again.
function(quorvex_track_sources target)
  get_target_property(sources ${target} SOURCES)
  list(SORT sources)
  string(REPLACE ";" "\n" listing "${sources}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.sources)
  set(previous "")
  if(EXISTS ${stamp})
    file(READ ${stamp} previous)
  endif()
  if(NOT previous STREQUAL "${listing}")
    file(WRITE ${stamp} "${listing}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
