# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS, the packages in CPACK_PACKAGE_FILES): CPack
# gives a package with a shared library in a folder below /usr/lib maintainer scripts (postinst, postrm) that run
# ldconfig, with no way to leave them out. The program's library lies in a folder of its own, which ldconfig does not
# search: the scripts have nothing to do. Each Debian package with such a script (CPack's call of ldconfig and nothing
# else) is made again without it by dpkg-deb, its files owned by root as before; other scripts stay.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  set(scripts)
  foreach(script postinst postrm)
    if(EXISTS "${tree}/DEBIAN/${script}")
      file(READ "${tree}/DEBIAN/${script}" text)
      if(text MATCHES "^#!/bin/sh\n\nset -e\n\nif \\[ \"\\$1\" = \"[a-z]+\" \\]; then\n\tldconfig\nfi\n$")
        list(APPEND scripts "${tree}/DEBIAN/${script}")
      endif()
    endif()
  endforeach()
  if(scripts)
    file(REMOVE ${scripts})
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}" OUTPUT_QUIET
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
