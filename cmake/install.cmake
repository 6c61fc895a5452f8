# Installation (make install, make uninstall) and the Debian package
# (make deb).  Included after every folder, since it names their targets.
#
#   PREFIX/lib/korvane/   KVLODER, the four menus and KVLHWS.COM
#   PREFIX/bin/           korvane (a script that finds lib/ beside itself), kvitems
#   PREFIX/share/korvane/ the default menus and the user's guide Korvane.doc
#   PREFIX/share/man/man1/, PREFIX/share/doc/korvane/
#   PREFIX/share/lintian/overrides/korvane   with statically linked programs

set(KV_MAINTAINER "Korvane maintainers <maintainers@users.noreply.c-seed-fdaef0ee.example>"
    CACHE STRING "Maintainer named in the Debian package")

# The korvane command and the default menus, also laid out in the build
# tree so that build/bin/korvane runs from there.
configure_file(${CMAKE_SOURCE_DIR}/programs/korvane ${CMAKE_BINARY_DIR}/bin/korvane @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/share/default-items.txt
               ${CMAKE_BINARY_DIR}/share/korvane/default-items.txt COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/share/Korvane.doc ${CMAKE_BINARY_DIR}/share/korvane/Korvane.doc COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/deb/changelog ${CMAKE_BINARY_DIR}/deb/changelog.Debian @ONLY)

# Manual pages and the Debian changelog, compressed as Debian wants them
# (-n: no name or time stamp, so a rebuild gives the same bytes).
set(KV_MAN_PAGES korvane.1 kvitems.1)
set(KV_GZ_FILES)
function(kv_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${source} ${output}
    DEPENDS ${source} VERBATIM)
  set(KV_GZ_FILES ${KV_GZ_FILES} ${output} PARENT_SCOPE)
endfunction()
foreach(page ${KV_MAN_PAGES})
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  kv_gzip(${CMAKE_BINARY_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
kv_gzip(${CMAKE_BINARY_DIR}/deb/changelog.Debian ${CMAKE_BINARY_DIR}/deb/changelog.Debian.gz)
add_custom_target(kv_packaging ALL DEPENDS ${KV_GZ_FILES})

install(TARGETS kvloder korvan1 kcsub1 kcsub2 kcsub3 kvlhws RUNTIME DESTINATION lib/korvane)
install(TARGETS kvitems RUNTIME DESTINATION bin)
install(PROGRAMS ${CMAKE_BINARY_DIR}/bin/korvane DESTINATION bin)
install(FILES ${CMAKE_SOURCE_DIR}/share/default-items.txt ${CMAKE_SOURCE_DIR}/share/Korvane.doc
        DESTINATION share/korvane)
foreach(page ${KV_MAN_PAGES})
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION share/man/man1)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/cmake/deb/copyright ${CMAKE_BINARY_DIR}/deb/changelog.Debian.gz
        ${CMAKE_SOURCE_DIR}/share/Korvane.doc DESTINATION share/doc/korvane)
# Statically linked programs: what lintian is to know of them.
if(KV_STATIC)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/deb/lintian-overrides DESTINATION share/lintian/overrides
          RENAME korvane)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KV_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KV_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "full-screen text-mode menu shell for terminals
Korvane shows full-screen menus of seven programs each in an 80 x 25
PC-style text screen, starts the program the user picks, reports how it
ended and brings the menu back.  The main menu has a clock and a menu
editor; three sub-menus are reached from its EXIT lines.
.
The korvane command keeps each user's menus in a home directory of their
own and can serve as the last command of a login.")
include(CPack)
