# How the programs are linked, in one place, so that the benchmarks' floors can be linked the
# same way. On Linux as Debian links a package: dynamically, with the hardening flags that
# dpkg-buildflags gives, asked for all of them (bindnow is not among its defaults). On Windows
# statically, so that the .exe needs no DLL beside it that Windows does not ship.

set(BISTABIL_HARDENING_CPPFLAGS "")
set(BISTABIL_HARDENING_CFLAGS "")
set(BISTABIL_HARDENING_CXXFLAGS "")
set(BISTABIL_HARDENING_LDFLAGS "")
# The sanitizers and the fuzzer bring their own instrumentation; a cross build is not Debian's.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND NOT BISTABIL_SANITIZE AND NOT BISTABIL_FUZZ)
    find_program(BISTABIL_DPKG_BUILDFLAGS dpkg-buildflags)
    if(BISTABIL_DPKG_BUILDFLAGS)
        foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
            execute_process(
                COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                        ${BISTABIL_DPKG_BUILDFLAGS} --get ${kind}
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
            separate_arguments(flags UNIX_COMMAND "${flags}")
            # The build type chooses optimisation and debug information, and a prefix map of
            # the directory this ran in would name a path of no use to anyone.
            list(FILTER flags EXCLUDE REGEX "^(-O.*|-g.*|-ffile-prefix-map=.*)$")
            set(BISTABIL_HARDENING_${kind} ${flags})
        endforeach()
        string(JOIN " " shown ${BISTABIL_HARDENING_CPPFLAGS} ${BISTABIL_HARDENING_CXXFLAGS}
               ${BISTABIL_HARDENING_LDFLAGS})
        message(STATUS "Hardening as Debian does: ${shown}")
    else()
        bistabil_left_out("Debian's hardening flags" "dpkg-buildflags" "tools/install-deps")
    endif()
endif()

# Applied to every target of ours, C or C++, libraries included, since fortified calls and
# stack protection are compiled into the code that the programs link.
function(bistabil_link_as_shipped target)
    target_compile_options(${target} PRIVATE
        # glibc's fortified functions need an optimising build.
        "$<$<NOT:$<CONFIG:Debug>>:${BISTABIL_HARDENING_CPPFLAGS}>"
        "$<$<COMPILE_LANGUAGE:C>:${BISTABIL_HARDENING_CFLAGS}>"
        "$<$<COMPILE_LANGUAGE:CXX>:${BISTABIL_HARDENING_CXXFLAGS}>")
    target_link_options(${target} PRIVATE ${BISTABIL_HARDENING_LDFLAGS})
    get_target_property(type ${target} TYPE)
    if(BISTABIL_HARDENING_LDFLAGS AND type STREQUAL "EXECUTABLE" AND CMAKE_OBJCOPY)
        # The compiler's name and version, which Debian's own strip removes too.
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${target}> VERBATIM)
    endif()
    if(WIN32 AND type STREQUAL "EXECUTABLE" AND BISTABIL_FLAG_STYLE STREQUAL "GNU")
        target_link_options(${target} PRIVATE -static)
    endif()
endfunction()
