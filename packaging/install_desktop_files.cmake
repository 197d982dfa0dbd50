# Install-time step: fills in the installed program's path and puts the desktop entry, the
# autostart entry and the user unit down. Runs at install time, so a prefix given to
# `cmake --install --prefix` (or the package's /usr) is the one written into the files.
# Expects TIDEPOOL_PACKAGING_SOURCE, TIDEPOOL_PACKAGING_BINARY and TIDEPOOL_INSTALL_BINDIR.
set(TIDEPOOL_BINDIR "${CMAKE_INSTALL_PREFIX}/${TIDEPOOL_INSTALL_BINDIR}")
set(TIDEPOOL_UNIT com.reefcount.menubar.kelp.service)
# Both entries start the user unit, so the session runs one instance that Restart=on-failure
# watches and that quitting stops; without a user manager they start the program directly. The
# unit gets the display variables first, which some sessions do not hand to the user manager.
set(TIDEPOOL_LAUNCH "sh -c \"systemctl --user import-environment DISPLAY WAYLAND_DISPLAY XAUTHORITY; systemctl --user start ${TIDEPOOL_UNIT} || exec ${TIDEPOOL_BINDIR}/tidepool\"")

set(staged "${TIDEPOOL_PACKAGING_BINARY}/installed")
configure_file("${TIDEPOOL_PACKAGING_SOURCE}/com.reefcount.menubar.kelp.desktop.in"
               "${staged}/applications/com.reefcount.menubar.kelp.desktop" @ONLY)
configure_file("${TIDEPOOL_PACKAGING_SOURCE}/com.reefcount.menubar.kelp-autostart.desktop.in"
               "${staged}/autostart/com.reefcount.menubar.kelp.desktop" @ONLY)
configure_file("${TIDEPOOL_PACKAGING_SOURCE}/com.reefcount.menubar.kelp.service.in"
               "${staged}/${TIDEPOOL_UNIT}" @ONLY)

# XDG autostart entries live under /etc, not /usr/etc, when the prefix is /usr.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(autostart_dir /etc/xdg/autostart)
else()
    set(autostart_dir "${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart")
endif()

file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     FILES "${staged}/applications/com.reefcount.menubar.kelp.desktop")
file(INSTALL DESTINATION "${autostart_dir}" TYPE FILE
     FILES "${staged}/autostart/com.reefcount.menubar.kelp.desktop")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user" TYPE FILE
     FILES "${staged}/${TIDEPOOL_UNIT}")
