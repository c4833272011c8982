# Run by `cmake --install` (and so by cpack): writes facetlab(1) from the programs' own --help
# with help2man and installs it, with the other programs' names as links to it. Made at install
# time so that the page names the places of the prefix actually installed to.
# Set by the install rule: FACETLAB_MAN_PROGRAM, FACETLAB_HELP2MAN, FACETLAB_MAN_WORK,
# FACETLAB_MAN_TEMPLATE, FACETLAB_MAN_LINKS, FACETLAB_VERSION_STRING and the GNU directories.
foreach(dir DATADIR DOCDIR MANDIR)
  if(IS_ABSOLUTE "${FACETLAB_${dir}}")
    set(${dir} "${FACETLAB_${dir}}")
  else()
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${FACETLAB_${dir}}")
  endif()
endforeach()
# A directory of this install's own: the install test and cpack may install at the same time.
string(RANDOM LENGTH 12 run)
set(work ${FACETLAB_MAN_WORK}/${run})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/path)
configure_file(${FACETLAB_MAN_TEMPLATE} ${work}/facetlab.h2m @ONLY)
# help2man runs the program by the name facetlab, found on PATH, so that the usage lines name
# the launcher and no build path; in a UTF-8 locale, so that a prefix outside ASCII is written
# as it is (in its default C locale help2man turns each such byte into a question mark).
file(CREATE_LINK ${FACETLAB_MAN_PROGRAM} ${work}/path/facetlab SYMBOLIC)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "PATH=${work}/path:$ENV{PATH}" ${FACETLAB_HELP2MAN} --no-info
    --section=1 --locale=C.UTF-8 --version-string=${FACETLAB_VERSION_STRING} --include=${work}/facetlab.h2m
    --output=${work}/facetlab.1 facetlab
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man could not write facetlab(1) from ${FACETLAB_MAN_PROGRAM} --help")
endif()
execute_process(COMMAND gzip -9nf ${work}/facetlab.1 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress facetlab(1)")
endif()
set(pages ${work}/facetlab.1.gz)
foreach(name IN LISTS FACETLAB_MAN_LINKS)
  file(CREATE_LINK facetlab.1.gz ${work}/${name}.1.gz SYMBOLIC)
  list(APPEND pages ${work}/${name}.1.gz)
endforeach()
file(INSTALL ${pages} DESTINATION ${MANDIR}/man1)
file(REMOVE_RECURSE ${work})
