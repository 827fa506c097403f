# What `cmake --install` adds beside the game's tree under ${libdir}/dashmoor
# (the programs, libraries and data set install themselves where they are
# staged): the commands in ${bindir}, the desktop entry, the icons, the
# AppStream metadata and the manual pages. DESTDIR and --prefix are honoured; `--strip` strips the
# installed programs and libraries, whose build ids let a packager keep their
# debug information apart.

# The commands are links into the tree: each program finds the tree from its
# own file, so `dashmoor` starts `release` from any working folder. Relative
# links, so a tree staged under DESTDIR or moved with its prefix still works.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  file(RELATIVE_PATH dm_bin_to_tree ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/dashmoor)
else()
  file(RELATIVE_PATH dm_bin_to_tree /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${DM_INSTALL_GAME_DIR})
endif()
set(dm_commands "dashmoor=release")
if(TARGET dmlobby)
  list(APPEND dm_commands "dmlobby=dmlobby")
endif()
# The registration tool keeps its own name in the tree; in the shared
# ${bindir} it carries the game's.
if(TARGET regtool)
  list(APPEND dm_commands "dashmoor-regtool=regtool")
endif()
if(TARGET release)
  install(CODE "
    set(dm_bindir \"${CMAKE_INSTALL_BINDIR}\")
    if(NOT IS_ABSOLUTE \"\${dm_bindir}\")
      set(dm_bindir \"\${CMAKE_INSTALL_PREFIX}/\${dm_bindir}\")
    endif()
    set(dm_bindir \"\$ENV{DESTDIR}\${dm_bindir}\")
    file(MAKE_DIRECTORY \"\${dm_bindir}\")
    foreach(dm_command IN ITEMS ${dm_commands})
      string(REPLACE \"=\" \";\" dm_pair \"\${dm_command}\")
      list(GET dm_pair 0 dm_name)
      list(GET dm_pair 1 dm_program)
      message(STATUS \"Installing: \${dm_bindir}/\${dm_name} -> ${dm_bin_to_tree}/\${dm_program}\")
      file(REMOVE \"\${dm_bindir}/\${dm_name}\")
      file(CREATE_LINK \"${dm_bin_to_tree}/\${dm_program}\" \"\${dm_bindir}/\${dm_name}\" SYMBOLIC)
    endforeach()
  ")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.dashmoor.Dashmoor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.dashmoor.Dashmoor.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/dashmoor.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/dmlobby.1 ${PROJECT_SOURCE_DIR}/packaging/man/dmdataset.1
              ${PROJECT_SOURCE_DIR}/packaging/man/dashmoor-regtool.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
