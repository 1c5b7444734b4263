# The Debian package, made by CPack from the install rules above: `cpack -G DEB` in a build tree
# configured with CMAKE_INSTALL_PREFIX=/usr writes morvale_<version>_amd64.deb (scripts/package).
# dpkg-shlibdeps turns the libraries the programs link against into the Depends field.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MORVALE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "paints an application's bytes as a reproducible artwork")
# CPack makes the summary above the synopsis line; this is the extended description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "morvale turns a piece of software into a picture.
Drop an application, library, package or folder on its window: morvale
reads the bytes, recognises the format (PE, ELF, Mach-O, static archives,
ZIP-based packages, Windows Installer packages, text), measures it and
paints it in one of four styles with its own software rasteriser. The
same bytes and settings always give the same artwork, pixel for pixel,
exported as a 300 dpi PNG.
.
The package holds the window (morvale) and the headless painter
(morvale-render) for batches and scripts.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its window-system plugins at run time, out of dpkg-shlibdeps' sight.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Installed directories get the usual permissions whatever the umask of whoever builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
