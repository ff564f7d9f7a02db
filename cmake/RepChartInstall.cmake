# What `cmake --install` lays out:
#
#   include/<lib>/...             public headers of every library
#   lib/lib<name>.so.1.0.0        the libraries, with their sonames (.so.1) and
#                                 the .so names that the package loader opens;
#                                 every library is a package, so lib/ is the one
#                                 package folder ("beside libvcl")
#   lib/cmake/RepChart/           RepChartConfig.cmake, its version file and the
#                                 exported targets RepChart::<name>
#   lib/pkgconfig/repchart.pc     the same for pkg-config
#   bin/                          vynreport, vynide, vynform
#   share/repchart/examples/      the example reports, forms, C++ example and sales.db
#
# Installed programs find the libraries through RUNPATH $ORIGIN/../lib, and the
# libraries find the ones they link through $ORIGIN, so nothing needs
# LD_LIBRARY_PATH.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(REPCHART_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/RepChart)
set(REPCHART_INSTALL_EXAMPLESDIR ${CMAKE_INSTALL_DATADIR}/repchart/examples)

# repchart_install_library(NAME): the library, its soname links and its public
# headers (include/ beside the calling CMakeLists.txt), in the export set.
function(repchart_install_library name)
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${name} EXPORT RepChartTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include)
    install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/
      DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
      FILES_MATCHING PATTERN "*.h")
  endif()
endfunction()

# repchart_install_tool(NAME): a program into bin/, finding the libraries
# through a path relative to itself, so the installed tree can move.
function(repchart_install_tool name)
  file(RELATIVE_PATH to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_lib}")
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# The package config and the pkg-config file. Export sets are resolved when
# the build is generated, so this may run before the libraries are defined.
install(EXPORT RepChartTargets
  NAMESPACE RepChart::
  FILE RepChartTargets.cmake
  DESTINATION ${REPCHART_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/RepChartConfig.cmake.in
  ${CMAKE_BINARY_DIR}/generated/RepChartConfig.cmake
  INSTALL_DESTINATION ${REPCHART_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR REPCHART_INSTALL_EXAMPLESDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/RepChartConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_BINARY_DIR}/generated/RepChartConfig.cmake
  ${CMAKE_BINARY_DIR}/generated/RepChartConfigVersion.cmake
  DESTINATION ${REPCHART_INSTALL_CMAKEDIR})

# Relative to the .pc file's own place, so the installed tree can move.
file(RELATIVE_PATH REPCHART_PC_TO_PREFIX
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" REPCHART_PC_TO_PREFIX "${REPCHART_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/repchart.pc.in
  ${CMAKE_BINARY_DIR}/generated/repchart.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/repchart.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
