# What "cmake --install build --prefix PREFIX" puts under the prefix: the program in bin, the
# data it reads in share/quillora (found again from the program's own place, see
# ProgramDataFolder), and its desktop entry, MIME package and icons where the desktop looks for
# them. The per-user installation (~/.local/opt/quillora) has the same layout.

install(TARGETS quillora RUNTIME DESTINATION bin)

# The help pages, opened from there when no other help address is set (HelpBase).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/help/ DESTINATION share/quillora/help/en/help)

if(TARGET hyphenation_data)
  install(FILES ${CMAKE_BINARY_DIR}/Hyphenation.dat DESTINATION share/quillora)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/hyphenation DESTINATION share/quillora)
endif()
if(TARGET spellcheck_lexicons)
  # The spellcheckers and their lexicons, and the word lists' licences in a folder of their own;
  # nothing else a build folder may have kept there from earlier builds.
  install(DIRECTORY ${CMAKE_BINARY_DIR}/spellcheck DESTINATION share/quillora
          FILES_MATCHING PATTERN "*.qsk" PATTERN "*.zlx" REGEX "/licences/[^/]+$")
endif()

# The icons of the hicolor theme: the program's and our two document types', as PNG pictures
# of the usual sizes rendered from their SVG sources at build time, and the sources themselves.
set(QUILLORA_ICON_SIZES 16 22 24 32 48 64 128 256)
set(desktop_icons
    "${CMAKE_SOURCE_DIR}/resources/pictures/icons/Document.svg|apps|quillora"
    "${CMAKE_SOURCE_DIR}/resources/pictures/icons/Encrypted.svg|mimetypes|application-x-quillora-encrypted"
    "${CMAKE_SOURCE_DIR}/resources/pictures/icons/Project.svg|mimetypes|application-x-quillora-project")
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_pngs)
foreach(icon ${desktop_icons})
  string(REPLACE "|" ";" parts "${icon}")
  list(GET parts 0 svg)
  list(GET parts 1 context)
  list(GET parts 2 name)
  foreach(size ${QUILLORA_ICON_SIZES})
    set(folder ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/${context})
    add_custom_command(
      OUTPUT ${folder}/${name}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${svg} -o ${folder}/${name}.png
      DEPENDS ${svg}
      COMMENT "Rendering the ${size} px icon ${name}.png"
      VERBATIM)
    list(APPEND icon_pngs ${folder}/${name}.png)
  endforeach()
  install(FILES ${svg} DESTINATION share/icons/hicolor/scalable/${context} RENAME ${name}.svg)
endforeach()
add_custom_target(desktop_icons ALL DEPENDS ${icon_pngs})
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION share/icons)

install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/quillora-mime.xml DESTINATION share/mime/packages
        RENAME quillora.xml)
# The desktop entry names the installed program by its full path, which is known only when
# installing (--prefix may differ from the configured prefix).
install(CODE "set(QUILLORA_DESKTOP_ENTRY \"${CMAKE_SOURCE_DIR}/resources/desktop/quillora.desktop\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake)
