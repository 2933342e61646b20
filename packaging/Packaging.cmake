# CPack: `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr makes the .deb.
# Its Depends come from the shared libraries the installed program really links (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME parlane)
set(CPACK_PACKAGE_VENDOR "Parlane developers")
set(CPACK_PACKAGE_CONTACT "Parlane developers <parlane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chat program for a local network")
set(CPACK_PACKAGE_DESCRIPTION
    "Parlane sends short text messages between computers on a local network. It shows the\n\
network neighbourhood as a tree of workgroups and computers, delivers each message as one\n\
UDP datagram to port 8888 of the chosen computer, keeps logs of incoming and sent\n\
messages, and lives on in the notification area when its window is closed.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The pictures are SVG, drawn through Qt's SVG plugins, which no linker sees.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# avahi-daemon fills the tree; smbclient carries "Use Net Send"; the theme's sound stands in
# when the program's own is missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "avahi-daemon, sound-theme-freedesktop")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "smbclient")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(STATUS "Packages are built for ${CMAKE_INSTALL_PREFIX}; configure with "
                   "-DCMAKE_INSTALL_PREFIX=/usr for a .deb that follows Debian's layout")
endif()
include(CPack)
