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
        math(EXPR pad "20 - ${width}")
        string(REPEAT " " ${pad} spaces)
        string(APPEND BISTABIL_WINDOWS_PROGRAMS "  ${program}.exe${spaces}${summary}\r\n")
    endforeach()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt.in
                   ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${PROJECT_BINARY_DIR}/README.txt LICENSE DESTINATION .)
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
