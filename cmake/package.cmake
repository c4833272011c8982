# CPack: a Debian package of what cmake/install.cmake installs (cpack -G DEB in the release
# build), and for the Windows programs a .zip (cpack -G ZIP in the Windows build).
set(CPACK_PACKAGE_NAME facetlab)
# The packaged programs without their symbol tables (the build's own keep them).
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "facetlab developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive test bench for software rasterization")
# Lines of at most 80 characters, as the package's description is shown on terminals.
set(CPACK_PACKAGE_DESCRIPTION
  "facetlab draws a 3DS model in software into an 800 x 450 colour and depth
buffer in ten render modes, lit by three lights baked into lookup tables,
every pixel exact. It spins the model in a window, draws frames without a
display, or times them. Six builds of one source, for AVX-512, AVX2, AVX,
SSE4.1, SSE3 and SSE2, follow the same exact pixel rules; the facetlab
launcher starts the one that best fits the processor. With a sample model,
a manual page, bash completion and the bench tools that compare the programs.")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME facetlab-${PROJECT_VERSION}-windows-x86)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${FACETLAB_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link to, as dpkg-shlibdeps finds them; python3 for the bench tools
# (their charts need matplotlib and numpy, bench/scale's fit scipy, bench/report's page
# markdown) and a file chooser for the window program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "python3-matplotlib, python3-numpy, python3-scipy, python3-markdown, zenity | kdialog")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/dist/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
