# Installation (make install, make uninstall; debian/rules too).  Included
# after every folder, since it names their targets.
#
#   PREFIX/libexec/korvane/ KVLODER, the four menus and KVLHWS.COM (run by the
#                         loader and the homes' links, not by users)
#   PREFIX/bin/           korvane (a script that finds lib/ beside itself), kvitems
#   PREFIX/share/korvane/ the default menus and the user's guide Korvane.doc
#   PREFIX/share/man/man1/, PREFIX/share/doc/korvane/ (the licence)
#
# The guide is installed once, where the homes link to it; a second copy
# among the documents would only be the same text again.

# The korvane command and the default menus, also laid out in the build
# tree so that build/bin/korvane runs from there.  The administrator's
# folder is fixed in the command; only the build tree's copy lets
# KORVANE_SYSCONF move it, for the tests.
set(KV_SYSCONFDIR "/etc/korvane" CACHE STRING "Where korvane finds the administrator's files")
set(KV_BUILD_TREE 1)
configure_file(${CMAKE_SOURCE_DIR}/programs/korvane ${CMAKE_BINARY_DIR}/bin/korvane @ONLY)
set(KV_BUILD_TREE "")
configure_file(${CMAKE_SOURCE_DIR}/programs/korvane ${CMAKE_BINARY_DIR}/install/korvane @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/share/default-items.txt
               ${CMAKE_BINARY_DIR}/share/korvane/default-items.txt COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/share/Korvane.doc ${CMAKE_BINARY_DIR}/share/korvane/Korvane.doc COPYONLY)

# Manual pages, compressed as Debian wants them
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
add_custom_target(kv_packaging ALL DEPENDS ${KV_GZ_FILES})

install(TARGETS kvloder korvan1 kcsub1 kcsub2 kcsub3 kvlhws RUNTIME DESTINATION libexec/korvane)
install(TARGETS kvitems RUNTIME DESTINATION bin)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/korvane DESTINATION bin)
install(FILES ${CMAKE_SOURCE_DIR}/share/default-items.txt ${CMAKE_SOURCE_DIR}/share/Korvane.doc
        DESTINATION share/korvane)
foreach(page ${KV_MAN_PAGES})
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION share/man/man1)
endforeach()
# The Debian package has the licence in its copyright file instead.
option(KV_INSTALL_LICENSE "Install the LICENSE file into share/doc/korvane" ON)
if(KV_INSTALL_LICENSE)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION share/doc/korvane)
endif()
