# What `cmake --install` puts under its prefix, each in its usual place:
#   bin/                      fci, hvcsim
#   LIBDIR/                   libfciclient.so (the C client library), libfciplatform.so (the
#                             platform library the module, fci and the client library share)
#   LIBDIR/fci/hvc740.so      the driver module, which fci register finds from bin/
#   include/fciclient.h       the client library's header
#   include/fci/              the interface headers (C++)
#   LIBDIR/pkgconfig/fciclient.pc, LIBDIR/cmake/FciClient/   for pkg-config and find_package
#   share/fci/examples/       the example tags, and the example hosts in C and Python
# The package's imported target is written out by hand (FciClientConfig.cmake.in): an export
# set would have to carry the platform library's build interface along.
# Every path inside is relative ($ORIGIN, ${pcfiledir}, the package's own folder), so the tree
# works wherever it is installed, also with `cmake --install --prefix` at install time.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(fci_module_dir ${CMAKE_INSTALL_LIBDIR}/fci)
file(RELATIVE_PATH fci_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH fci_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" fci_pc_to_prefix "${fci_pc_to_prefix}")

# One runpath for the build tree and the installed tree, both relative to the image: in the
# build tree everything is beside it ($ORIGIN). With the same runpath in both, installing has
# nothing to rewrite, so CMake does not pad the built runpath with an empty entry, which would
# make the loader search the directory the program is started from.
set_target_properties(fci hvcsim PROPERTIES INSTALL_RPATH "$ORIGIN/${fci_bin_to_lib};$ORIGIN")
set_target_properties(fciclient PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(hvc740 PROPERTIES INSTALL_RPATH "$ORIGIN/..;$ORIGIN")
set_target_properties(fci hvcsim fciclient hvc740 PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
# fci finds the module beside itself in a build tree, and here once installed; fci demo its
# example tags likewise.
file(RELATIVE_PATH fci_bin_to_data /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_DATADIR})
target_compile_definitions(fci PRIVATE FCI_INSTALLED_MODULE="${fci_bin_to_lib}/fci/hvc740.so"
                                       FCI_INSTALLED_EXAMPLE_TAGS="${fci_bin_to_data}/fci/examples/tags.json")

install(TARGETS fci hvcsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS hvc740 LIBRARY DESTINATION ${fci_module_dir})
install(TARGETS fciplatform LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS fciclient
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/fci/fci.h ${CMAKE_SOURCE_DIR}/fci/com_base.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/fci)

configure_file(${CMAKE_CURRENT_LIST_DIR}/fciclient.pc.in ${CMAKE_BINARY_DIR}/fciclient.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/fciclient.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(fci_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/FciClient)
set(fci_client_soname libfciclient.so.${PROJECT_VERSION_MAJOR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/FciClientConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/FciClientConfig.cmake INSTALL_DESTINATION ${fci_cmake_dir}
                              PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/FciClientConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/FciClientConfig.cmake ${CMAKE_BINARY_DIR}/FciClientConfigVersion.cmake
        DESTINATION ${fci_cmake_dir})

install(FILES ${CMAKE_SOURCE_DIR}/examples/tags.json DESTINATION ${CMAKE_INSTALL_DATADIR}/fci/examples)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/c ${CMAKE_SOURCE_DIR}/examples/python
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fci/examples)
