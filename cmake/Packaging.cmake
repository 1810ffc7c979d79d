# The Debian packages `karvel` (the client) and `karvel-service` (the service, run by systemd),
# made by `cpack` from a build configured with CMAKE_INSTALL_PREFIX=/usr: packaged files live
# under /usr and /etc, and the unit and the maintainer scripts name those places.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  return()
endif()

set(KARVEL_PACKAGE_MAINTAINER "Karvel maintainers <maintainers@users.noreply.c-seed-10c2ff71.example>"
    CACHE STRING "Maintainer named in the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME karvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client service)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KARVEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SOURCE karvel)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME karvel)
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "two-player jumping board game for the terminal
Karvel is played on a board of 4 rows and 8 columns. A piece moves only by
jumping over an adjacent opposing piece; when no side can jump any more, each
side scores its islands, the groups of its pieces that touch no opposing piece.

This package holds karvel, the terminal client. It plays against the game
service it was built for (${KARVEL_API_URL}), either against the
service's AI at three levels or against another person.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME karvel-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS systemd)
set(CPACK_DEBIAN_SERVICE_DESCRIPTION "HTTPS game service for the Karvel board game
karvel-service holds the games that karvel clients play, between two people or
against an AI at three levels, and keeps them in an SQLite database. It speaks
JSON over HTTPS.

The package runs it as a hardened systemd service under its own user. The
service starts only after a TLS certificate is set in
/etc/default/karvel-service.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/karvel-service/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/karvel-service/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/karvel-service/postrm
    ${PROJECT_SOURCE_DIR}/packaging/debian/karvel-service/conffiles)

include(CPack)
