# Packages from the same install() rules that cmake --install uses: `cpack -G DEB` in a Linux
# build directory, and a zip from the Windows build.
set(CPACK_PACKAGE_NAME bistabil)
set(CPACK_PACKAGE_VENDOR "The bistabil developers")
set(CPACK_PACKAGE_CONTACT "The bistabil developers <maintainers@users.noreply.c-seed-aa780ac7.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

# What each program is, from the NAME line of its manual page.
function(bistabil_program_summary page out)
    file(STRINGS ${page} lines)
    list(FIND lines ".SH NAME" at)
    math(EXPR at "${at} + 1")
    list(GET lines ${at} name_line)
    string(REPLACE "\\-" "-" name_line "${name_line}")
    if(name_line MATCHES "\\\\")
        # The readme would show the escape as it stands.
        message(FATAL_ERROR "${page}: the NAME line has a roff escape besides \\-: ${name_line}")
    endif()
    string(REGEX REPLACE "^[^ ]+ - " "" summary "${name_line}")
    set(${out} "${summary}" PARENT_SCOPE)
endfunction()

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME windows-x86)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    # A readme of the zip's own that names the programs built into it, in CR LF for Notepad.
    get_property(pages GLOBAL PROPERTY BISTABIL_MANPAGES)
    set(BISTABIL_WINDOWS_PROGRAMS "")
    foreach(page IN LISTS pages)
        get_filename_component(program ${page} NAME_WE)
        bistabil_program_summary(${page} summary)
        string(LENGTH "${program}.exe" width)
        math(EXPR pad "21 - ${width}")
        string(REPEAT " " ${pad} spaces)
        string(APPEND BISTABIL_WINDOWS_PROGRAMS "  ${program}.exe${spaces}${summary}\r\n")
    endforeach()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt.in
                   ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
    # The licence as Notepad opens it; the text has no @ for configure_file to take.
    configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt
                   @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
            DESTINATION .)

    # The whole manual, which Windows has no man for: every page in HTML, made by mandoc from
    # the same source as the man pages, in doc\ with an index, its references linking the
    # pages beside them (cmake/ManualHtml.cmake).
    find_program(BISTABIL_MANDOC mandoc)
    if(NOT BISTABIL_MANDOC)
        message(FATAL_ERROR "No mandoc to write the zip's manual: run tools/install-deps --tests")
    endif()
    get_property(all_pages GLOBAL PROPERTY BISTABIL_ALL_MANPAGES)
    # The index and the readme follow the pages' NAME lines.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${all_pages})
    set(linked "")
    foreach(page IN LISTS all_pages)
        get_filename_component(file ${page} NAME)
        list(APPEND linked ${file})
    endforeach()
    string(REPLACE ";" "," linked "${linked}")
    set(html_files "")
    set(programs_rows "")
    set(formats_rows "")
    # The zip's stylesheet, which every page and the index link beside them.
    set(stylesheet bistabil.css)
    foreach(page IN LISTS all_pages)
        get_filename_component(name ${page} NAME_WE)
        string(REGEX REPLACE "^.*\\." "" section ${page})
        set(html ${PROJECT_BINARY_DIR}/doc/${name}.html)
        # The page's Windows text, which the tests read as the zip's reader reads the page.
        set(windows_page ${PROJECT_BINARY_DIR}/doc-source/${name}.${section})
        add_custom_command(OUTPUT ${html} BYPRODUCTS ${windows_page}
            COMMAND ${CMAKE_COMMAND} -DMANDOC=${BISTABIL_MANDOC} -DPAGE=${page}
                    -DWINDOWS_PAGE=${windows_page} -DOUTPUT=${html}
                    -DPAGES=${linked} -DSTYLE=${stylesheet}
                    -P ${PROJECT_SOURCE_DIR}/cmake/ManualHtml.cmake
            DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/ManualHtml.cmake VERBATIM)
        list(APPEND html_files ${html})
        bistabil_program_summary(${page} summary)
        string(REPLACE "&" "&amp;" summary "${summary}")
        string(REPLACE "<" "&lt;" summary "${summary}")
        set(row "  <li><a href=\"${name}.html\">${name}(${section})</a>: ${summary}</li>\n")
        if(section STREQUAL "1")
            string(APPEND programs_rows "${row}")
        else()
            string(APPEND formats_rows "${row}")
        endif()
    endforeach()
    add_custom_target(manual-html ALL DEPENDS ${html_files})
    set(title "bistabil ${PROJECT_VERSION}: the manual")
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/doc/index.html @ONLY CONTENT [[<!DOCTYPE html>
<html>
<head>
  <meta charset="utf-8"/>
  <meta name="viewport" content="width=device-width, initial-scale=1.0"/>
  <link rel="stylesheet" href="@stylesheet@" type="text/css" media="all"/>
  <title>@title@</title>
</head>
<body>
<h1>@title@</h1>
<p>The programs, each run from a Command Prompt in the folder above this one:</p>
<ul>
@programs_rows@</ul>
<p>The file that bistabil writes and the tools read:</p>
<ul>
@formats_rows@</ul>
</body>
</html>
]])
    install(FILES ${PROJECT_BINARY_DIR}/doc/index.html ${html_files}
                  ${PROJECT_SOURCE_DIR}/packaging/${stylesheet} DESTINATION doc)
else()
    # /usr/share/doc/bistabil as Debian's policy has it: a README for the package's users,
    # the licence in the machine-readable copyright format, and the changelog compressed.
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
    string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" notice "${licence}")
    set(holder "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^.*Copyright[^\n]*\n\n" "" terms "${licence}")
    string(STRIP "${terms}" terms)
    string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
    string(REGEX REPLACE "\n" "\n " terms "${terms}")
    file(WRITE ${PROJECT_BINARY_DIR}/copyright
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: ${PROJECT_NAME}\n"
        "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n\n"
        "Files: *\n"
        "Copyright: ${holder}\n"
        "License: Expat\n\n"
        "License: Expat\n"
        " ${terms}\n")
    set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
    if(BISTABIL_GZIP)
        set(compressed ${PROJECT_BINARY_DIR}/changelog.gz)
        add_custom_command(OUTPUT ${compressed}
            COMMAND ${BISTABIL_GZIP} -9nc ${changelog} > ${compressed}
            DEPENDS ${changelog})
        add_custom_target(changelog ALL DEPENDS ${compressed})
        set(changelog ${compressed})
    endif()
    install(FILES packaging/README.md ${PROJECT_BINARY_DIR}/copyright ${changelog}
            DESTINATION ${CMAKE_INSTALL_DOCDIR})

    set(CPACK_GENERATOR DEB)
    # bistabil_VERSION_ARCH.deb, Debian's own naming.
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION science)
    # The long text, below the summary that CPack puts above it.
    set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description)
    # The dependencies are read off the binaries themselves. Without dpkg-shlibdeps CPack
    # would quietly make a package that depends on nothing, so it is required here.
    find_program(BISTABIL_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(BISTABIL_DPKG_SHLIBDEPS)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    else()
        # Checked when the package is made, so that a build without it still configures.
        set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/RequireShlibdeps.cmake)
    endif()
endif()

include(CPack)
