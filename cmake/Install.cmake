# What `cmake --install` puts in place, in two components: "client" (karvel and its manual) and
# "service" (karvel-service, its manual, and what it needs to run under systemd: the unit, a
# settings file, its system user, and the ticket key rotation).
include(GNUInstallDirs)
find_package(PkgConfig REQUIRED)

# Under /usr the unit goes where this system's systemd keeps packaged units; under any other
# prefix it stays inside the prefix (systemd also reads /usr/local/lib/systemd/system).
set(default_unit_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  pkg_get_variable(systemd_unit_dir systemd systemdsystemunitdir)
  if(systemd_unit_dir)
    set(default_unit_dir ${systemd_unit_dir})
  endif()
endif()
set(KARVEL_SYSTEMD_UNIT_DIR ${default_unit_dir} CACHE PATH "Folder of the systemd unit of karvel-service")

# Debian keeps the programs of games apart from other programs, in /usr/games.
set(KARVEL_INSTALL_GAMESDIR games CACHE PATH "Folder of karvel, under the prefix")

set(KARVEL_SERVICE_SETTINGS ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default/karvel-service)
# Where the unit's credentials come from: the certificate, its key, a PostgreSQL password file.
set(KARVEL_SERVICE_CREDENTIALS ${CMAKE_INSTALL_FULL_SYSCONFDIR}/karvel-service)
set(KARVEL_SERVICE_BINARY ${CMAKE_INSTALL_FULL_SBINDIR}/karvel-service)
set(KARVEL_TICKET_KEYS_TOOL ${CMAKE_INSTALL_FULL_SBINDIR}/karvel-service-ticket-keys)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(staged ${PROJECT_BINARY_DIR}/packaging)

# Manual pages and the changelog are installed compressed, without a time stamp in the gzip
# header, so that the same sources give the same files.
function(karvel_compressed target source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${target} DEPENDS ${output})
endfunction()

configure_file(${packaging}/karvel.6.in ${staged}/karvel.6 @ONLY)
configure_file(${packaging}/karvel-service.8.in ${staged}/karvel-service.8 @ONLY)
configure_file(${packaging}/karvel-service.service.in ${staged}/karvel-service.service @ONLY)
configure_file(${packaging}/karvel-service-ticket-keys.8.in ${staged}/karvel-service-ticket-keys.8
               @ONLY)
configure_file(${packaging}/karvel-service-ticket-keys.service.in
               ${staged}/karvel-service-ticket-keys.service @ONLY)
karvel_compressed(karvel_manual ${staged}/karvel.6 ${staged}/karvel.6.gz)
karvel_compressed(karvel_service_manual ${staged}/karvel-service.8 ${staged}/karvel-service.8.gz)
karvel_compressed(karvel_ticket_keys_manual ${staged}/karvel-service-ticket-keys.8
                  ${staged}/karvel-service-ticket-keys.8.gz)
karvel_compressed(karvel_changelog ${packaging}/debian/changelog ${staged}/changelog.gz)
# Each program is built with what is installed beside it.
add_dependencies(karvel karvel_manual karvel_changelog)
add_dependencies(karvel-service karvel_service_manual karvel_ticket_keys_manual karvel_changelog)

install(TARGETS karvel RUNTIME DESTINATION ${KARVEL_INSTALL_GAMESDIR} COMPONENT client)
install(FILES ${staged}/karvel.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT client)
install(FILES ${packaging}/debian/copyright ${staged}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/karvel COMPONENT client)

install(TARGETS karvel-service RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR} COMPONENT service)
install(FILES ${staged}/karvel-service.8.gz ${staged}/karvel-service-ticket-keys.8.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT service)
install(FILES ${packaging}/debian/copyright ${staged}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/karvel-service COMPONENT service)
install(FILES ${staged}/karvel-service.service DESTINATION ${KARVEL_SYSTEMD_UNIT_DIR} COMPONENT service)
# The ticket key rotation: the tool for each step, and a daily timer for a single host.
install(PROGRAMS ${packaging}/karvel-service-ticket-keys DESTINATION ${CMAKE_INSTALL_SBINDIR}
        COMPONENT service)
install(FILES ${staged}/karvel-service-ticket-keys.service
              ${packaging}/karvel-service-ticket-keys.timer
        DESTINATION ${KARVEL_SYSTEMD_UNIT_DIR} COMPONENT service)
install(FILES ${packaging}/karvel-service.default RENAME karvel-service
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default COMPONENT service)
install(FILES ${packaging}/karvel-service.sysusers RENAME karvel-service.conf
        DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d COMPONENT service)
