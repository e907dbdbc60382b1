# Debian packages of the two programs, one per component (cpack -G DEB in a build folder):
# q6snfixer with its manual page, and tsxsim with its own. The project's libraries are
# static and the translation catalogues sit in the program's resource bundle, so neither
# is packaged apart. Depends are written out: dpkg-shlibdeps cannot read the armhf tree.

include(GNUInstallDirs)

# A roff page installed compressed, as Debian keeps its manual pages; made with the
# program, so building the program alone is enough for cpack.
function(q6_install_man_page page component)
  get_filename_component(name ${page} NAME)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND gzip -9 -n -c ${page} > ${compressed}
                     DEPENDS ${page} VERBATIM)
  add_custom_target(${component}_man_page DEPENDS ${compressed})
  add_dependencies(${component} ${component}_man_page)
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

install(TARGETS q6snfixer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT q6snfixer)
q6_install_man_page(${PROJECT_SOURCE_DIR}/app/q6snfixer.1 q6snfixer)
install(TARGETS tsxsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tsxsim)
q6_install_man_page(${PROJECT_SOURCE_DIR}/tools/tsxsim/tsxsim.1 tsxsim)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL q6snfixer tsxsim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Q6 scale service tools <q6-service@localhost>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build says so itself: CPack would otherwise ask the host's dpkg.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
endif()

set(CPACK_DEBIAN_Q6SNFIXER_PACKAGE_NAME q6snfixer)
set(CPACK_DEBIAN_Q6SNFIXER_PACKAGE_SECTION utils)
string(CONCAT CPACK_COMPONENT_Q6SNFIXER_DESCRIPTION
       "serial-number service tool for TS-series scale modules\n"
       "Writes a 13-character serial number into the scale module on the board's serial\n"
       "line and reads it back through a fresh connection.")
set(CPACK_DEBIAN_TSXSIM_PACKAGE_NAME tsxsim)
set(CPACK_DEBIAN_TSXSIM_PACKAGE_SECTION devel)
string(CONCAT CPACK_COMPONENT_TSXSIM_DESCRIPTION
       "TS-series scale module simulator on a pseudo-terminal\n"
       "Answers the module's command set, keeps its state and injects faults on request,\n"
       "so that the service tool and the scale driver run without a scale.")

# The libraries the programs name (readelf -d), by the packages that hold them; libssl3
# for the cipher utility the program carries and for the toolkit's TLS.
set(q6_runtime_depends "libc6 (>= 2.36), libstdc++6 (>= 12), libgcc-s1 (>= 3.5)")
if(Q6_QT_MAJOR EQUAL 6)
  string(CONCAT q6_qt_depends "libqt6core6 (>= 6.4.2), libqt6core5compat6 (>= 6.4.2), "
                "libqt6network6 (>= 6.4.2), libqt6widgets6 (>= 6.4.2)")
else()
  string(CONCAT q6_qt_depends "libqt5core5a (>= 5.15.8), libqt5network5 (>= 5.15.8), "
                "libqt5widgets5 (>= 5.15.8)")
endif()
string(CONCAT CPACK_DEBIAN_Q6SNFIXER_PACKAGE_DEPENDS ${q6_runtime_depends} ", " ${q6_qt_depends}
       ", libssl3 (>= 3.0.0)")
set(CPACK_DEBIAN_TSXSIM_PACKAGE_DEPENDS "${q6_runtime_depends}")

include(CPack)
