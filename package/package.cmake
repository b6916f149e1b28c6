# make package: a Debian package of what make install puts in place, with the documentation
# Debian asks of every package: /usr/share/doc/qordan/copyright (machine-readable, made from
# LICENSE) and changelog.gz (package/changelog, whose first entry names this version).

# The copyright file: Debian's format, with the licence text of LICENSE as its body.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "\n+$" "" license "${license}")
string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")   # empty lines become " ."
string(REGEX REPLACE "\n" "\n " license "${license}")       # every line indented by one
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license}")
file(WRITE ${PROJECT_BINARY_DIR}/package/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: qordan

Files: *
Copyright: ${CMAKE_MATCH_1}
License: Expat

License: Expat
 ${license}
")

# The changelog's first entry must be this version's; gzip -n keeps the package reproducible.
file(STRINGS ${PROJECT_SOURCE_DIR}/package/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^qordan \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "package/changelog: add an entry for version ${PROJECT_VERSION} on top "
                      "(its first line is \"${changelog_top}\")")
endif()
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/package/changelog.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/package/changelog > ${PROJECT_BINARY_DIR}/package/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/package/changelog
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/package/copyright ${PROJECT_BINARY_DIR}/package/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qordan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The project, never a person, as the maintainer.
set(CPACK_PACKAGE_CONTACT "The qordan developers <qordan@users.noreply.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the libraries the binaries really link
# The independent readers that open the tables, which the README's commands use.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gdal-bin, python3-dbfread, python3-dbf, pgdbf, libreoffice-calc")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FileExpress to dBASE converter, with its manual viewer")
# Lines within 80 columns, as Debian's control files want them.
set(CPACK_PACKAGE_DESCRIPTION
"qordan converts a FileExpress database (a text header BASE.hdr and a data file
of fixed-length records BASE.dta) into the dBASE III table BASE.DBF, which
spreadsheets, GIS tools and Python libraries open. It shares the table with
other programs under the dBASE byte-range lock protocol while it writes it.

qordanman shows the converter's reference manual full-screen in a terminal.")
include(CPack)
