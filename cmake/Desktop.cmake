# Quorvex as desktop software. In the build tree: the help page with its icon in
# share/quorvex/ (where the help viewer finds it beside the executable) and the icon theme's
# PNGs, all drawn by qv-make-icon like the resource icon. `cmake --install` puts the
# executable, the .desktop entry, the icons, the help page and the man page under the prefix
# (DESTDIR respected). Every command makes the folder it writes into: commands that share a
# folder run in any order in a parallel build.
include(GNUInstallDirs)

set(QV_ICON_SIZES 16 32 48 128 256)
set(QV_HELP_DIR ${CMAKE_BINARY_DIR}/share/quorvex)
set(QV_ICON_DIR ${CMAKE_BINARY_DIR}/share/icons/hicolor)

target_link_libraries(qv-make-icon PRIVATE PkgConfig::PNG)

set(qv_desktop_outputs)
foreach(size ${QV_ICON_SIZES})
  set(png ${QV_ICON_DIR}/${size}x${size}/apps/quorvex.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_ICON_DIR}/${size}x${size}/apps
    COMMAND qv-make-icon --png ${size} ${png}
    DEPENDS qv-make-icon
    COMMENT "Drawing the ${size} x ${size} icon" VERBATIM)
  list(APPEND qv_desktop_outputs ${png})
endforeach()

add_custom_command(OUTPUT ${QV_HELP_DIR}/quorvex.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_HELP_DIR}
  COMMAND qv-make-icon --png 128 ${QV_HELP_DIR}/quorvex.png
  DEPENDS qv-make-icon
  COMMENT "Drawing the help page's icon" VERBATIM)
add_custom_command(OUTPUT ${QV_HELP_DIR}/Quorvex.htm
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_HELP_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/Quorvex.htm ${QV_HELP_DIR}/
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/Quorvex.htm
  COMMENT "Copying the help page" VERBATIM)
list(APPEND qv_desktop_outputs ${QV_HELP_DIR}/quorvex.png ${QV_HELP_DIR}/Quorvex.htm)
add_custom_target(qv_desktop_files ALL DEPENDS ${qv_desktop_outputs})

# What gets installed.
if(TARGET quorvex)
  install(TARGETS quorvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# quorvex-keys, the launcher of the hardware buttons, and its autostart entry are installed
# by the rules beside its target.
install(FILES ${CMAKE_SOURCE_DIR}/resources/quorvex.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${QV_ICON_SIZES})
  install(FILES ${QV_ICON_DIR}/${size}x${size}/apps/quorvex.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${QV_HELP_DIR}/Quorvex.htm ${QV_HELP_DIR}/quorvex.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvex)
install(FILES ${CMAKE_SOURCE_DIR}/resources/quorvex.1 ${CMAKE_SOURCE_DIR}/resources/quorvex-keys.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
