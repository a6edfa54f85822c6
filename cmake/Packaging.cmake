# Packages from the same install() rules that cmake --install uses: `cpack -G DEB` in a Linux
# build directory, and a zip from the Windows build.
set(CPACK_PACKAGE_NAME bistabil)
set(CPACK_PACKAGE_VENDOR "The bistabil developers")
set(CPACK_PACKAGE_CONTACT "The bistabil developers <maintainers@users.noreply.c-seed-aa780ac7.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME windows-x86)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
    set(CPACK_GENERATOR DEB)
    # bistabil_VERSION_ARCH.deb, Debian's own naming.
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION science)
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "${PROJECT_DESCRIPTION}\n"
        " bistabil runs a ring of 50 cells under the majority rule (rule 232) for 100\n"
        " generations and appends each one to FILE.txt in the working directory.\n"
        " bistabil-plot draws such a trajectory in the terminal or as a PNG, and\n"
        " bistabil-stats measures it generation by generation.")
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
