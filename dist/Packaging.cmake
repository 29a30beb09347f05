# `make package`: a Debian package of the installed tree, its library dependencies computed from
# the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zembrix)
set(CPACK_PACKAGE_VENDOR "The Zembrix developers")
set(CPACK_PACKAGE_CONTACT "The Zembrix developers <zembrix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Drive the desktop with an ordinary infrared remote control")
set(CPACK_PACKAGE_DESCRIPTION
    "Zembrix learns the buttons of any infrared remote from a receiver on a serial port or a LIRC
device, recognises them live and, for each button, presses a key combination, opens a program or
document, or writes a byte to the parallel port. It runs with a window or as a user service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-open starts the programs and documents an Entry names.
# The window needs the xcb platform plugin, which libqt6gui6 only recommends.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, qt6-qpa-plugins, libmosquitto1")
set(CPACK_STRIP_FILES ON)
include(CPack)
