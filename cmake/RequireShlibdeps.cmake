# Read by cpack when dpkg-shlibdeps was not found at configure: a .deb without its
# dependencies would install anywhere and then fail to run.
if(CPACK_GENERATOR STREQUAL "DEB")
    message(FATAL_ERROR "A Debian package needs dpkg-shlibdeps to name its dependencies: "
                        "tools/install-deps installs it, then configure again")
endif()
