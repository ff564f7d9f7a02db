# Helpers shared by every folder of the project.

# Install layout, package config and pkg-config file (repchart_install_library,
# repchart_install_tool).
include(${CMAKE_CURRENT_LIST_DIR}/RepChartInstall.cmake)

# The project's warnings, as a target that every target of the project links
# PRIVATE: they hold in every build type and whatever CMAKE_CXX_FLAGS a user
# sets, and reach no consumer of the installed libraries.
option(REPCHART_WARNINGS_AS_ERRORS "Turn the project's warnings into errors" ON)
add_library(repchart_warnings INTERFACE)
target_compile_options(repchart_warnings INTERFACE
  -Wall -Wextra -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
  $<$<BOOL:${REPCHART_WARNINGS_AS_ERRORS}>:-Werror>)
# GCC 12's optimiser wrongly warns that std::string's inlined insert and
# operator+ (as in "x" + std::to_string(n)) may overlap in memcpy (GCC bugs
# 105329 and 105651). -Wrestrict is off only for GCC before 13 and only in
# optimised builds, where that false positive fires.
target_compile_options(repchart_warnings INTERFACE
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<NOT:$<CONFIG:Debug>>>:-Wno-restrict>)

include(GenerateExportHeader)

# The sanitizer and fuzz builds compile each library's and tool's sources as
# one (a unity build): the headers they share are then parsed once per target
# instead of once per source, about 40 % of those builds' library time. So
# names at file scope, also in anonymous namespaces and static ones, must not
# clash between the sources of one target. The dev build compiles every
# source on its own, so that a missing include still shows there.
option(REPCHART_UNITY_LIBRARIES "Compile the libraries and tools as unity builds" OFF)

# repchart_unity(TARGET): a unity build of TARGET when REPCHART_UNITY_LIBRARIES is on.
function(repchart_unity target)
  if(REPCHART_UNITY_LIBRARIES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    # The unity source includes the others as headers, for which GCC warns of
    # every class with a member of a type from an anonymous namespace.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# repchart_library(NAME SOURCES src... DEPENDS targets... PRIVATE_DEPENDS targets...)
# A shared library with its public headers in include/ beside the sources.
# The library exports only what its headers mark with its macro NAME_EXPORT,
# defined by the generated <name>/<name>_export.h; everything else is hidden.
# A library that is a package declares its descriptor (VCL_PACKAGE) in a
# source named *Package.cpp; that source is linked last, so the descriptor's
# anchor, which initialises the package's units when the library is mapped,
# runs after every other static object of the library is built.
function(repchart_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "repchart_library(${name}): no sources in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(sources ${ARG_SOURCES})
  set(descriptors ${sources})
  list(FILTER descriptors INCLUDE REGEX "Package\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "Package\\.cpp$")
  add_library(${name} SHARED ${sources} ${descriptors})
  repchart_unity(${name})
  # The descriptor stays a source of its own, its object still linked last.
  set_source_files_properties(${descriptors} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  add_library(RepChart::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:include>)
  # The platform's internal headers (scope guards): for the project's own
  # libraries, never installed.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/vcl/internal)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS}
    $<BUILD_INTERFACE:repchart_warnings>)
  set_target_properties(${name} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  set(export_dir ${CMAKE_CURRENT_BINARY_DIR}/export)
  generate_export_header(${name} EXPORT_FILE_NAME ${export_dir}/${name}/${name}_export.h)
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${export_dir}>)
  install(FILES ${export_dir}/${name}/${name}_export.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${name})
  # The headers need C++20; say so to the projects that use the installed tree.
  target_compile_features(${name} PUBLIC cxx_std_20)
  repchart_install_library(${name})
endfunction()

# Sanitizer builds: every test program carries the project's sanitizer
# options (leak checks on, the suppressions of tests/lsan.supp), so that
# ctest run in any way, with or without the asan test preset, checks the same.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
  set(REPCHART_SANITIZE ON)
  set(REPCHART_LSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/tests/lsan.supp)
  set(REPCHART_SANITIZER_DEFAULTS ${CMAKE_BINARY_DIR}/generated/sanitizer_defaults.cpp)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp.in ${REPCHART_SANITIZER_DEFAULTS} @ONLY)
else()
  set(REPCHART_SANITIZE OFF)
endif()

# repchart_sanitizer_defaults(TARGET): gives an executable the project's
# sanitizer options in a sanitizer build; does nothing otherwise.
function(repchart_sanitizer_defaults target)
  get_target_property(done ${target} REPCHART_SANITIZER_DEFAULTS)
  if(REPCHART_SANITIZE AND NOT done)
    target_sources(${target} PRIVATE ${REPCHART_SANITIZER_DEFAULTS})
    set_target_properties(${target} PROPERTIES REPCHART_SANITIZER_DEFAULTS ON)
  endif()
endfunction()

# repchart_targets_below(DIR VAR): every target defined in DIR and below.
function(repchart_targets_below dir var)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    repchart_targets_below(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()

# repchart_check_targets(DIR): called once, at the end of the top-level
# CMakeLists.txt. Every target that compiles code must link repchart_warnings;
# in a sanitizer build every executable (tools that tests start included)
# gets the project's sanitizer options.
function(repchart_check_targets dir)
  repchart_targets_below(${dir} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      get_target_property(links ${target} LINK_LIBRARIES)
      if(NOT "${links}" MATCHES "repchart_warnings")
        message(FATAL_ERROR "${target} does not link repchart_warnings")
      endif()
    endif()
    if(type STREQUAL "EXECUTABLE")
      repchart_sanitizer_defaults(${target})
    endif()
  endforeach()
endfunction()

# The sanitizer build runs a test program once per suite (cmake/GTestSuites.cmake),
# the others once per case.
option(REPCHART_TESTS_PER_SUITE "One CTest test per GoogleTest suite instead of per case" OFF)

# repchart_test(NAME SOURCES src... DEPENDS targets... [ALONE src...])
# A GoogleTest program; its cases are listed to CTest when the tests run,
# not at build time, so a sanitizer build does not run them twice.
#
# Its sources are compiled all as one (a unity build): GoogleTest's templates
# and the inline code the tests share are then compiled once for the program
# instead of once for each source, most of a test source's compile time (in
# batches of eight, a third more than in one). So names at file scope, also
# in anonymous namespaces, must not clash between the test sources of one
# program; the sources listed after ALONE (those whose names do) are compiled
# on their own.
function(repchart_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;ALONE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  set_source_files_properties(${ARG_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  # A unity source includes the others as headers, for which GCC's check of
  # anonymous types in classes (a fixture in an anonymous namespace, the base of
  # each TEST_F of its source) would fire on every fixture.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main
    repchart_warnings)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  target_compile_definitions(${name} PRIVATE
    REPCHART_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    REPCHART_BINARY_DIR="${CMAKE_BINARY_DIR}")
  repchart_sanitizer_defaults(${name})
  set(env "REPCHART_PACKAGE_PATH=${CMAKE_BINARY_DIR}/lib")
  if(REPCHART_TESTS_PER_SUITE)
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(exe [==[$<TARGET_FILE:${name}>]==])
set(dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(env [==[${env}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()

# repchart_embed_resource(TARGET FILE path VARIABLE name)
# Turns a file into a header that the target can include as
# "<name>.h": `constexpr std::uint8_t <name>[] = {...};`, ready to be
# listed as a package resource ({RT_BITMAP, "TQRCHART", 1033, name, sizeof name}).
# The header is made again whenever the file changes.
function(repchart_embed_resource target)
  cmake_parse_arguments(ARG "" "FILE;VARIABLE" "" ${ARGN})
  if(NOT ARG_FILE OR NOT ARG_VARIABLE)
    message(FATAL_ERROR "repchart_embed_resource: FILE and VARIABLE are required")
  endif()
  get_filename_component(file ${ARG_FILE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} hex HEX)
  if(hex STREQUAL "")
    message(FATAL_ERROR "repchart_embed_resource: ${file} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line (CMake's regular expressions have no {n}).
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  file(CONFIGURE OUTPUT ${dir}/${ARG_VARIABLE}.h CONTENT
"// Made by repchart_embed_resource from ${ARG_FILE}; do not edit.
#pragma once
#include <cstdint>
// Internal to each source that includes it: no symbol is shared between packages.
constexpr std::uint8_t ${ARG_VARIABLE}[] = {
    ${bytes}
};
")
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
