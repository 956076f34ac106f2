# Installing and the Debian package (make package: build/telvanto_<version>_<arch>.deb).
# The program and the playlist tool go to bin/, the tool's download helper to
# libexec/telvanto/ (where the tool looks for it); data/ installs the desktop
# entry, the metainfo and the icons.
include(GNUInstallDirs)
install(TARGETS telvanto telvanto-m3u RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS telvanto-m3u-fetch RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/telvanto)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telvanto)
set(CPACK_PACKAGE_VENDOR Kesmor)
set(CPACK_PACKAGE_CONTACT "Kesmor <dev@kesmor.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop IPTV player")
set(CPACK_PACKAGE_DESCRIPTION
    "Telvanto reads the playlists of a public IPTV channel collection and plays\n"
    "the channels' live streams in one window: all channels or grouped by\n"
    "category, language, country or region, search, favourites and a history\n"
    "of the last ten channels. Playback is libmpv's.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kesmor.dev")
# The shared libraries the program links come from dpkg-shlibdeps; what it
# loads at run time without linking is listed here: libmpv (the player opens
# it when it is first needed), the QML modules its views import, the platform
# plugin, the SVG image plugin (channel logos), the OpenGL drivers, the icon
# fonts and the default font, and xdg-open for links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(TELVANTO_RUNTIME_PACKAGES
    libmpv2 libsqlite3-0 qt6-qpa-plugins libqt6svg6
    qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
    libgl1-mesa-dri libglx-mesa0 libegl-mesa0
    fonts-dejavu-core fonts-material-design-icons-iconfont fonts-font-awesome
    xdg-utils)
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS ${TELVANTO_RUNTIME_PACKAGES})
# Channel names come in every script; without these fonts many are drawn as
# boxes, but the program works, so (as Debian's desktop programs do with
# fonts) they are recommended rather than required. The same holds for Qt's
# Wayland platform plugin: with it the window is a native Wayland window on a
# Wayland desktop; without it Qt falls back to X11, through XWayland there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji, qt6-wayland")
include(CPack)
