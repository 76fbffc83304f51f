# Desktop entries of our own that offer the viewers which show best shots
# through a component: a viewer's own entry lists the types it opens one by
# one, and is another package's file, and xdg-mime reads no added
# associations. Each entry is ignored where its viewer is not installed
# (TryExec), and hidden from menus, where the viewer has its own.
#   ifquill_install_viewer_entries(COMPONENT "ID|Name|Icon|program and its arguments|rank"...)
# with the arguments of the viewer's own entry. KDE's service list takes the
# highest rank (InitialPreference) first; gio takes the entries in the order
# of their names.
include(GNUInstallDirs)
function(ifquill_install_viewer_entries component)
  set(folder ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(viewer ${ARGN})
    string(REPLACE "|" ";" fields "${viewer}")
    list(GET fields 0 viewer_id)
    list(GET fields 1 viewer_name)
    list(GET fields 2 viewer_icon)
    list(GET fields 3 viewer_command)
    list(GET fields 4 viewer_rank)
    separate_arguments(viewer_command UNIX_COMMAND "${viewer_command}")
    list(POP_FRONT viewer_command viewer_program)
    list(JOIN viewer_command " " viewer_arguments)
    set(entry ${CMAKE_CURRENT_BINARY_DIR}/ifquill-best-shot-${viewer_id}.desktop)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/best-shot-viewer.desktop.in ${entry} @ONLY)
    install(FILES ${entry} DESTINATION ${folder} COMPONENT ${component})
  endforeach()
  # The entries' cache of types, which some file managers read; others read
  # the entries themselves.
  install(CODE "
    set(folder \"\${CMAKE_INSTALL_PREFIX}/${folder}\")
    find_program(update_desktop_database update-desktop-database)
    if(NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
      message(STATUS \"Staged in \$ENV{DESTDIR}: once the files are in place, run\\n\"
                     \"  update-desktop-database \${folder}\")
    elseif(update_desktop_database)
      message(STATUS \"Refreshing: update-desktop-database \${folder}\")
      execute_process(COMMAND \${update_desktop_database} \${folder})
    endif()" COMPONENT ${component})
endfunction()
