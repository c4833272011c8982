# What `cmake --install` puts where (GNU install directories), and the packages made of it
# (cmake/package.cmake). Included at the end of the top CMakeLists.txt, and in the Windows build
# before it returns. Nothing installed refers to the source or build tree: the launcher and the
# bench tools find the programs and the sample model relative to themselves.
include(GNUInstallDirs)

if(WIN32)
  # The Windows archive is flat: the programs, the sample model and a text file of how to run
  # them, side by side. The sample comes from the Linux build, which writes it.
  set(FACETLAB_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build/release CACHE PATH
    "Build directory of the Linux programs the Windows programs are compared with")
  foreach(variant IN LISTS FACETLAB_VARIANTS)
    install(TARGETS facetlab-${variant} RUNTIME DESTINATION .)
  endforeach()
  install(FILES ${FACETLAB_LINUX_BUILD}/models/torusknot.3ds DESTINATION .)
  configure_file(${CMAKE_SOURCE_DIR}/dist/windows-readme.txt.in ${CMAKE_BINARY_DIR}/dist/README.txt
    NEWLINE_STYLE CRLF @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/dist/README.txt DESTINATION .)
  include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
  return()
endif()

set(FACETLAB_DATA_DIR ${CMAKE_INSTALL_DATADIR}/facetlab)
set(FACETLAB_DIST ${CMAKE_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${FACETLAB_DIST})

# The programs, the model writer, the peer where it is built, and the launcher that picks the
# program beside it.
set(FACETLAB_INSTALLED_PROGRAMS)
foreach(variant IN LISTS FACETLAB_VARIANTS)
  list(APPEND FACETLAB_INSTALLED_PROGRAMS facetlab-${variant})
endforeach()
set(FACETLAB_INSTALLED_TOOLS facetlab-make3ds)
if(TARGET facetlab-peer)
  list(APPEND FACETLAB_INSTALLED_TOOLS facetlab-peer)
endif()
install(TARGETS ${FACETLAB_INSTALLED_PROGRAMS} ${FACETLAB_INSTALLED_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The launcher reads the program table (best first), installed beside the sample model; its
# installed copy is told where that is relative to itself.
install(FILES ${CMAKE_BINARY_DIR}/programs.tsv DESTINATION ${FACETLAB_DATA_DIR})
file(RELATIVE_PATH FACETLAB_LAUNCHER_TO_TABLE ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_DATADIR}/facetlab/programs.tsv)
file(READ ${CMAKE_SOURCE_DIR}/tools/facetlab FACETLAB_LAUNCHER)
string(REPLACE "installed_table=\"\"" "installed_table=\"${FACETLAB_LAUNCHER_TO_TABLE}\""
  FACETLAB_LAUNCHER "${FACETLAB_LAUNCHER}")
file(WRITE ${FACETLAB_DIST}/facetlab "${FACETLAB_LAUNCHER}")
install(PROGRAMS ${FACETLAB_DIST}/facetlab DESTINATION ${CMAKE_INSTALL_BINDIR})

# The sample model, and the bench tools with a file that tells them, relative to their own
# place, where the programs and the sample are.
install(FILES ${FACETLAB_SAMPLE} DESTINATION ${FACETLAB_DATA_DIR})
file(RELATIVE_PATH FACETLAB_BENCH_TO_PROGRAMS ${CMAKE_INSTALL_FULL_DATADIR}/facetlab/bench
  ${CMAKE_INSTALL_FULL_BINDIR})
file(WRITE ${FACETLAB_DIST}/installed.json
  "{\"programs\": \"${FACETLAB_BENCH_TO_PROGRAMS}\", \"model\": \"../torusknot.3ds\"}\n")
install(PROGRAMS bench/compare bench/scale bench/report bench/contention DESTINATION ${FACETLAB_DATA_DIR}/bench)
install(FILES bench/benchlib.py ${FACETLAB_DIST}/installed.json DESTINATION ${FACETLAB_DATA_DIR}/bench)

# facetlab(1) from the programs' own --help (help2man), so the page says what the programs say;
# written at install time (cmake/manpage.cmake) so that it names the installed places. The other
# programs' pages are links to it.
find_program(FACETLAB_HELP2MAN help2man)
if(FACETLAB_HELP2MAN)
  # The baseline program, which every x86-64 processor runs.
  if(sse2 IN_LIST FACETLAB_VARIANTS)
    set(FACETLAB_MAN_VARIANT sse2)
  else()
    list(GET FACETLAB_VARIANTS 0 FACETLAB_MAN_VARIANT)
  endif()
  install(CODE "
    set(FACETLAB_MAN_PROGRAM \"$<TARGET_FILE:facetlab-${FACETLAB_MAN_VARIANT}>\")
    set(FACETLAB_HELP2MAN \"${FACETLAB_HELP2MAN}\")
    set(FACETLAB_MAN_WORK \"${FACETLAB_DIST}/man\")
    set(FACETLAB_MAN_TEMPLATE \"${CMAKE_SOURCE_DIR}/dist/facetlab.h2m.in\")
    set(FACETLAB_MAN_LINKS \"${FACETLAB_INSTALLED_PROGRAMS};${FACETLAB_INSTALLED_TOOLS}\")
    set(FACETLAB_VERSION_STRING \"${PROJECT_VERSION}\")
    set(FACETLAB_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    set(FACETLAB_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
    set(FACETLAB_MANDIR \"${CMAKE_INSTALL_MANDIR}\")")
  install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/manpage.cmake)
else()
  message(WARNING "help2man not found: no manual page is installed (tools/install-deps installs it)")
endif()

# The desktop entry (the window program; without a file it opens the file chooser) and its icon.
# Files of the MIME type image/x-3ds, which shared-mime-info defines for *.3ds with the 3DS main
# chunk's magic, are offered to it; no MIME type of its own is needed.
install(FILES dist/facetlab.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/facetlab.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# bash completion: one script for every program name, found by bash-completion's loader under
# each name through a link.
string(JOIN " " FACETLAB_COMPLETED_NAMES facetlab ${FACETLAB_INSTALLED_PROGRAMS})
configure_file(dist/facetlab.bash-completion.in ${FACETLAB_DIST}/completions/facetlab @ONLY)
set(completion_links)
foreach(name IN LISTS FACETLAB_INSTALLED_PROGRAMS)
  file(CREATE_LINK facetlab ${FACETLAB_DIST}/completions/${name} SYMBOLIC)
  list(APPEND completion_links ${FACETLAB_DIST}/completions/${name})
endforeach()
install(FILES ${FACETLAB_DIST}/completions/facetlab ${completion_links}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The manual and the package's copyright and changelog.
set(FACETLAB_PACKAGE_MAINTAINER "facetlab developers <facetlab@example.org>" CACHE STRING
  "Maintainer named in the Debian package and its changelog")
# The day of the configure (or of SOURCE_DATE_EPOCH), so the file changes once a day at most.
string(TIMESTAMP FACETLAB_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(dist/changelog.in ${FACETLAB_DIST}/changelog @ONLY)
add_custom_command(OUTPUT ${FACETLAB_DIST}/changelog.gz
  COMMAND gzip -9nkf ${FACETLAB_DIST}/changelog
  DEPENDS ${FACETLAB_DIST}/changelog)
add_custom_target(package-changelog ALL DEPENDS ${FACETLAB_DIST}/changelog.gz)
install(FILES dist/copyright ${FACETLAB_DIST}/changelog.gz README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
