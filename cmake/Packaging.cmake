# Installation and the Debian packages.
#
#   corvala        the program, its desktop entry, icons, AppStream data and
#                  manual page
#   corvala-shopd  the reference shop server as a system service
#
# Build them with scripts/package, or: cmake --build <dir> --target package
include(GNUInstallDirs)

set(CORVALA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CORVALA_APP_ID org.corvala.Corvala)
set(CORVALA_DEB_REVISION 1)
set(CORVALA_DEB_VERSION ${PROJECT_VERSION}-${CORVALA_DEB_REVISION})
set(CORVALA_PACKAGE_GENERATED ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${CORVALA_PACKAGE_GENERATED})

# --- icons: the hicolor theme wants bitmaps at the usual sizes beside the
# scalable one; they are drawn from the one SVG so they never drift apart.
find_program(CORVALA_RSVG_CONVERT rsvg-convert)
set(CORVALA_ICON_SVG ${PROJECT_SOURCE_DIR}/resources/icons/corvala.svg)
set(CORVALA_ICON_SIZES 16 22 24 32 48 64 128 256)
set(CORVALA_ICON_PNGS)
if(CORVALA_RSVG_CONVERT)
  foreach(size ${CORVALA_ICON_SIZES})
    set(png ${CORVALA_PACKAGE_GENERATED}/icons/${size}x${size}/corvala.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVALA_PACKAGE_GENERATED}/icons/${size}x${size}
      COMMAND ${CORVALA_RSVG_CONVERT} --width=${size} --height=${size} --keep-aspect-ratio
              --output=${png} ${CORVALA_ICON_SVG}
      DEPENDS ${CORVALA_ICON_SVG}
      COMMENT "Drawing the ${size}px icon"
      VERBATIM)
    list(APPEND CORVALA_ICON_PNGS ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT corvala)
  endforeach()
else()
  message(WARNING "rsvg-convert (librsvg2-bin) not found: the installed program gets only the scalable icon")
endif()

# --- manual pages and the Debian changelogs, compressed as Debian ships them
# (-n: no name or time stamp, so rebuilds give the same bytes).
find_program(CORVALA_GZIP gzip REQUIRED)
string(TIMESTAMP CORVALA_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(CORVALA_PACKAGE_FILES)
foreach(page corvala.1 corvala-shopd.1)
  set(out ${CORVALA_PACKAGE_GENERATED}/${page}.gz)
  add_custom_command(
    OUTPUT ${out}
    COMMAND sh -c "${CORVALA_GZIP} -9n < \"$1\" > \"$2\"" sh ${CORVALA_PACKAGING_DIR}/${page} ${out}
    DEPENDS ${CORVALA_PACKAGING_DIR}/${page}
    VERBATIM)
  list(APPEND CORVALA_PACKAGE_FILES ${out})
endforeach()
foreach(deb corvala corvala-shopd)
  set(CORVALA_DEB_SOURCE ${deb})
  configure_file(${CORVALA_PACKAGING_DIR}/changelog.in ${CORVALA_PACKAGE_GENERATED}/${deb}/changelog.Debian @ONLY)
  set(out ${CORVALA_PACKAGE_GENERATED}/${deb}/changelog.Debian.gz)
  add_custom_command(
    OUTPUT ${out}
    COMMAND sh -c "${CORVALA_GZIP} -9n < \"$1\" > \"$2\"" sh ${CORVALA_PACKAGE_GENERATED}/${deb}/changelog.Debian ${out}
    DEPENDS ${CORVALA_PACKAGE_GENERATED}/${deb}/changelog.Debian
    VERBATIM)
  list(APPEND CORVALA_PACKAGE_FILES ${out})
endforeach()
add_custom_target(corvala_package_files ALL DEPENDS ${CORVALA_ICON_PNGS} ${CORVALA_PACKAGE_FILES})

# --- corvala
if(TARGET corvala)
  install(TARGETS corvala RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT corvala)
endif()
install(FILES ${CORVALA_PACKAGING_DIR}/${CORVALA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT corvala)
install(FILES ${CORVALA_PACKAGING_DIR}/${CORVALA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT corvala)
install(FILES ${CORVALA_ICON_SVG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT corvala)
install(FILES ${CORVALA_PACKAGE_GENERATED}/corvala.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT corvala)
install(FILES ${CORVALA_PACKAGING_DIR}/copyright ${CORVALA_PACKAGE_GENERATED}/corvala/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvala COMPONENT corvala)

# --- corvala-shopd
install(TARGETS corvala-shopd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT shopd)
install(FILES ${CORVALA_PACKAGE_GENERATED}/corvala-shopd.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT shopd)
# Debian 12 keeps the packages' units under /lib (the merged /usr notwithstanding).
install(FILES ${CORVALA_PACKAGING_DIR}/corvala-shopd.service
        DESTINATION /lib/systemd/system COMPONENT shopd)
install(FILES ${CORVALA_PACKAGING_DIR}/corvala-shopd.default
        DESTINATION /etc/default RENAME corvala-shopd COMPONENT shopd)
install(FILES ${CORVALA_PACKAGING_DIR}/copyright ${CORVALA_PACKAGE_GENERATED}/corvala-shopd/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvala-shopd COMPONENT shopd)

# --- CPack
# Packaging needs only the program, the server and the files above, not the
# tests and benchmarks that "all" also builds; scripts/package builds those
# targets first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvala)
set(CPACK_PACKAGE_VENDOR "The Corvala developers")
set(CPACK_PACKAGE_CONTACT "The Corvala developers <packages@corvala.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL corvala shopd)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CORVALA_DEB_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binaries link come from dpkg-shlibdeps; what they load at
# run time without linking is listed by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_CORVALA_PACKAGE_NAME corvala)
set(CPACK_DEBIAN_CORVALA_PACKAGE_SECTION video)
# QtWebEngineProcess renders the shop's pages; Qt's zh_CN catalogue gives its
# dialogs Chinese texts; the window is all Chinese and needs a font with the
# characters; https needs the system's certificate store; OpenCC's
# configuration files (read at run time, not linked) convert traditional
# titles of imported lists.
set(CPACK_DEBIAN_CORVALA_PACKAGE_DEPENDS
    "libqt6webenginecore6-bin, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk, ca-certificates, libopencc-data")
set(CPACK_COMPONENT_CORVALA_DESCRIPTION
    "film selection client of a film shop
Corvala is the program a film shop hands to its customers. It downloads
the shop's film catalogue, narrows it with filters, keyword search and
search options, lets the customer tick films until the chosen hard disks
are full and sends the order to the shop's web server.
.
Members log in to see the films they already own, follow and pay their
orders and change their password. The catalogue is kept locally, so the
program also starts when the shop cannot be reached.")

set(CPACK_DEBIAN_SHOPD_PACKAGE_NAME corvala-shopd)
set(CPACK_DEBIAN_SHOPD_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SHOPD_DESCRIPTION
    "reference shop server for the Corvala client
corvala-shopd serves what the Corvala film selection client expects from a
film shop: the catalogue, the shop's pages and forms, members, orders and
payments, kept in one SQLite database that starts out as a demo shop.
.
The package installs it as a systemd service that runs as an unprivileged
user of its own, listening on the loopback interface until configured
otherwise.")
set(CPACK_DEBIAN_SHOPD_PACKAGE_CONTROL_EXTRA
    ${CORVALA_PACKAGING_DIR}/shopd/conffiles
    ${CORVALA_PACKAGING_DIR}/shopd/postinst
    ${CORVALA_PACKAGING_DIR}/shopd/prerm
    ${CORVALA_PACKAGING_DIR}/shopd/postrm)
set(CPACK_DEBIAN_SHOPD_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
