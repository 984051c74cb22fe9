# Run by "cmake --install": writes the desktop entry with the installed program's path in its
# Exec lines, then refreshes the desktop's MIME and application caches of the prefix (not for
# a staged DESTDIR install, whose packager does that on the target system).
set(program "${CMAKE_INSTALL_PREFIX}/bin/quillora")
# One quoted argument of the Exec key, its reserved characters escaped, then escaped again as a
# value of the file, with "%" doubled: as the program itself writes it.
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "\"" "\\\"" program "${program}")
string(REPLACE "`" "\\`" program "${program}")
string(REPLACE "$" "\\$" program "${program}")
set(exec "\"${program}\"")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")

file(READ "${QUILLORA_DESKTOP_ENTRY}" entry)
string(REPLACE "@EXEC@" "${exec}" entry "${entry}")
set(share "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share")
message(STATUS "Installing: ${share}/applications/quillora.desktop")
file(WRITE "${share}/applications/quillora.desktop" "${entry}")

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(UPDATE_MIME_DATABASE update-mime-database)
  find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
  find_program(GTK_UPDATE_ICON_CACHE gtk-update-icon-cache)
  if(UPDATE_MIME_DATABASE)
    execute_process(COMMAND ${UPDATE_MIME_DATABASE} "${share}/mime" OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(UPDATE_DESKTOP_DATABASE)
    execute_process(COMMAND ${UPDATE_DESKTOP_DATABASE} "${share}/applications" OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(GTK_UPDATE_ICON_CACHE)
    execute_process(COMMAND ${GTK_UPDATE_ICON_CACHE} -q -t -f "${share}/icons/hicolor" OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()
