# Installed files for the desktop and a Debian package of everything `cmake --install` puts down.
if(NOT TIDEPOOL_WITH_QT)
    return()
endif()

include(GNUInstallDirs)
add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${PROJECT_BINARY_DIR}/packaging)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tidepool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Reefcount")
set(CPACK_PACKAGE_CONTACT "Tidepool maintainers <tidepool@reefcount.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Claude Code usage in the panel beside a pixel-art crab")
set(CPACK_PACKAGE_DESCRIPTION [=[Tidepool shows how much of Claude Code's 5-hour and 7-day usage limits is
used, as the title of a small animated crab in the desktop's tray, with a
panel of the details (tokens and messages per window and per model, reset
times) one click away and a desktop notification when a window passes 80 %
or 100 %. It counts the assistant's local transcripts and prefers the
service's own percentages, which its status-line command tidepool-statusline
stores for it. tidepool-snapshot prints the same figures for scripts and
status bars (waybar, polybar, tmux), and a usage history for the dashboard
page. It reads local files only and talks to no server.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The labels are Japanese, and the dashboard button runs a Python script.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-noto-cjk, python3")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
