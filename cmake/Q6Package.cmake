# Debian packages of the two programs, one per component (cpack -G DEB in a build folder):
# q6snfixer with its manual page, and tsxsim with its own; each with the copyright file,
# the changelog and the lintian overrides kept in packaging/. The project's libraries are
# static and the translation catalogues sit in the program's resource bundle, so neither
# is packaged apart. The libraries the programs link give their Depends through
# dpkg-shlibdeps; what Qt only loads at run time is named below by hand.

include(GNUInstallDirs)

set(q6_packaging ${PROJECT_SOURCE_DIR}/packaging)

# Both packages come from this one source tree, whose version is the project's: a version
# without its changelog entry would ship a changelog that names another release.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${q6_packaging}/changelog)
file(READ ${q6_packaging}/changelog q6_changelog_text LIMIT 200)
string(REGEX MATCH "^[^\n]*" q6_changelog_head "${q6_changelog_text}")
string(REGEX MATCH "^q6snfixer \\(([^)]*)\\) " q6_changelog_entry "${q6_changelog_head}")
if(NOT q6_changelog_entry OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog begins with '${q6_changelog_head}'; its first "
                      "entry must be q6snfixer (${PROJECT_VERSION}), the project's version")
endif()

# A file installed compressed, as Debian keeps manual pages and changelogs: -9 and no name
# or time stamp (-n), so the package is the same from one build to the next. Made with the
# programs, so building the programs alone is enough for cpack.
add_custom_target(q6_package_files)
add_dependencies(q6snfixer q6_package_files)
add_dependencies(tsxsim q6_package_files)
function(q6_compressed file out_var)
  get_filename_component(name ${file} NAME)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/package-files/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${CMAKE_COMMAND} -E make_directory
                             ${CMAKE_CURRENT_BINARY_DIR}/package-files
                     COMMAND gzip -9 -n -c ${file} > ${compressed}
                     DEPENDS ${file} VERBATIM)
  add_custom_target(q6_package_file_${name} DEPENDS ${compressed})
  add_dependencies(q6_package_files q6_package_file_${name})
  set(${out_var} ${compressed} PARENT_SCOPE)
endfunction()

q6_compressed(${PROJECT_SOURCE_DIR}/app/q6snfixer.1 q6snfixer_man_page)
q6_compressed(${PROJECT_SOURCE_DIR}/tools/tsxsim/tsxsim.1 tsxsim_man_page)
q6_compressed(${q6_packaging}/changelog q6_changelog)

# CPack's strip (CPACK_STRIP_FILES) keeps the compilers' .comment section, which Debian's
# own packaging strips from programs as well.
set(q6_strip_comment [[
if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment
                          "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/@program@"
                  RESULT_VARIABLE q6_stripped)
  if(NOT q6_stripped EQUAL 0)
    message(FATAL_ERROR "could not strip the .comment section of @program@")
  endif()
endif()
]])

foreach(program q6snfixer tsxsim)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${program})
  string(CONFIGURE "${q6_strip_comment}" q6_strip_program @ONLY)
  install(CODE "${q6_strip_program}" COMPONENT ${program})
  install(FILES ${${program}_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${program})
  # A native package (the version has no Debian revision): its changelog is changelog.gz.
  install(FILES ${q6_packaging}/copyright ${q6_changelog}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${program} COMPONENT ${program})
  install(FILES ${q6_packaging}/${program}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${program}
          COMPONENT ${program})
endforeach()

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
set(CPACK_DEBIAN_TSXSIM_PACKAGE_SOURCE q6snfixer)
set(CPACK_DEBIAN_TSXSIM_PACKAGE_SECTION devel)
string(CONCAT CPACK_COMPONENT_TSXSIM_DESCRIPTION
       "TS-series scale module simulator on a pseudo-terminal\n"
       "Answers the module's command set, keeps its state and injects faults on\n"
       "request, so that the service tool and the scale driver run without a scale.")

# Depends on the libraries the programs link: dpkg-shlibdeps reads them off the programs
# and names each library's package with the version its symbols need, so the list follows
# the link line (Qt Gui in, OpenSSL out, as the link has it) instead of being kept by hand.
# A cross build has no dpkg database of its architecture on the host, where dpkg-shlibdeps
# looks, so there the same list is written out: what the armhf link names, by package.
if(NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(q6_linked_depends "")
  set(q6_tsxsim_linked_depends "")
else()
  set(q6_tsxsim_linked_depends "libc6 (>= 2.36), libstdc++6 (>= 12), libgcc-s1 (>= 3.5)")
  if(Q6_QT_MAJOR EQUAL 6)
    string(CONCAT q6_linked_depends "${q6_tsxsim_linked_depends}, "
                  "libqt6core6 (>= 6.4.2), libqt6core5compat6 (>= 6.4.2), "
                  "libqt6network6 (>= 6.4.2), libqt6gui6 (>= 6.4.2), libqt6widgets6 (>= 6.4.2), "
                  "libqt6sql6 (>= 6.4.2)")
  else()
    string(CONCAT q6_linked_depends "${q6_tsxsim_linked_depends}, "
                  "libqt5core5a (>= 5.15.8), libqt5network5 (>= 5.15.8), "
                  "libqt5gui5 (>= 5.15.8), libqt5widgets5 (>= 5.15.8), libqt5sql5 (>= 5.15.8)")
  endif()
endif()
# Loaded at run time, so no link names them: the SQLite driver of the board's run journal
# is a Qt SQL plugin. The program makes no GUI application object, so it loads no platform
# plugin and needs none.
if(Q6_QT_MAJOR EQUAL 6)
  set(q6_plugin_depends "libqt6sql6-sqlite (>= 6.4.2)")
else()
  set(q6_plugin_depends "libqt5sql5-sqlite (>= 5.15.8)")
endif()
if(q6_linked_depends)
  set(CPACK_DEBIAN_Q6SNFIXER_PACKAGE_DEPENDS "${q6_linked_depends}, ${q6_plugin_depends}")
else()
  set(CPACK_DEBIAN_Q6SNFIXER_PACKAGE_DEPENDS "${q6_plugin_depends}")
endif()
# A journal shared by boards on PostgreSQL goes through Qt's PostgreSQL driver, also a
# plugin loaded at run time; a board that keeps only its own journal does without it.
if(Q6_QT_MAJOR EQUAL 6)
  set(CPACK_DEBIAN_Q6SNFIXER_PACKAGE_RECOMMENDS "libqt6sql6-psql (>= 6.4.2)")
else()
  set(CPACK_DEBIAN_Q6SNFIXER_PACKAGE_RECOMMENDS "libqt5sql5-psql (>= 5.15.8)")
endif()
set(CPACK_DEBIAN_TSXSIM_PACKAGE_DEPENDS "${q6_tsxsim_linked_depends}")

include(CPack)
