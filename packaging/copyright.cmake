# write_copyright(FILE): Debian's machine-readable copyright file, with the full text of each
# licence read from the sources (LICENSE and assets/licences/), so the two never differ.

# The text of a licence as the body of a copyright-file field: every line indented by one space,
# empty lines as " ." (the format's rule for blank lines in a field).
function(licence_body file out_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} text)
  string(REGEX REPLACE "[ \t\r]+\n" "\n" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" "\n " body "\n${text}")
  # Twice: one pass cannot rewrite two blank lines in a row, their newline is shared.
  string(REPLACE "\n \n" "\n .\n" body "${body}")
  string(REPLACE "\n \n" "\n .\n" body "${body}")
  set(${out_var} "${body}" PARENT_SCOPE)
endfunction()

function(write_copyright file)
  licence_body(${CMAKE_SOURCE_DIR}/LICENSE program)
  licence_body(${CMAKE_SOURCE_DIR}/assets/licences/Ubuntu-Font-Licence-1.0.txt ubuntu)
  licence_body(${CMAKE_SOURCE_DIR}/assets/licences/Hack-LICENSE.md hack)
  file(CONFIGURE OUTPUT ${file} @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: morvale
Upstream-Contact: ${MORVALE_MAINTAINER}

Files: *
Copyright: 2026 the morvale developers
License: morvale${program}

Files: assets/fonts/Ubuntu-Light.ttf
Copyright: 2011 Canonical Ltd.
Comment: Ubuntu Light, compiled into the programs.
License: UFL-1.0${ubuntu}

Files: assets/fonts/Hack-Regular.ttf
Copyright: 2018 Source Foundry Authors
           2003 Bitstream, Inc.
Comment: Hack Regular, compiled into the programs.
License: Expat and Bitstream-Vera${hack}
")
endfunction()
