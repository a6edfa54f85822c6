# The project's build options, all in one place, and the compiler settings its targets share.
include(CMakeDependentOption)

option(BISTABIL_WERROR "Treat compiler warnings as errors (the default presets turn it on under CI)" OFF)
option(BISTABIL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(BISTABIL_FUZZ "Build the libFuzzer target for the trajectory reader (clang only)" OFF)
# Each companion is built when what it needs is found, and left out with a status line
# otherwise. The test preset turns this on, so that a test run can never pass by leaving
# things out.
option(BISTABIL_REQUIRE_ALL "Fail at configure when anything a companion needs is missing" OFF)
option(BISTABIL_BUILD_TOOLS
    "Build the companions: bistabil-stats, -seed, -census, and -plot where libpng is found" ON)
cmake_dependent_option(BISTABIL_BUILD_TESTS "Build the tests (need GoogleTest and Linux)" ON
    "PROJECT_IS_TOP_LEVEL" OFF)
# The tests run the Windows programs under Wine; the sanitizers cannot see into them.
cmake_dependent_option(BISTABIL_BUILD_WINDOWS
    "Cross-build the Windows programs with the tests (needs the mingw-w64 cross compiler)" ON
    "BISTABIL_BUILD_TESTS" OFF)
cmake_dependent_option(BISTABIL_BUILD_BENCHMARKS
    "Build the benchmarks and the floors (need Google Benchmark and POSIX)" ON
    "PROJECT_IS_TOP_LEVEL" OFF)

# GCC, Clang and AppleClang take GNU-style flags; MSVC and clang-cl take MSVC-style ones.
if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC" OR MSVC)
    set(BISTABIL_FLAG_STYLE MSVC)
else()
    set(BISTABIL_FLAG_STYLE GNU)
endif()

# What a platform provides: bistabil-plot and the benchmarks' floors use POSIX calls that
# Windows lacks.
include(CheckIncludeFileCXX)
check_include_file_cxx(sys/wait.h BISTABIL_HAVE_POSIX)

# Leaves out `what` with one status line naming what is missing and the tools/install-deps
# command that installs it (none for what the platform itself lacks), or stops the configure
# when everything is required. The package lists live in that script alone.
function(bistabil_left_out what missing install)
    if(install)
        set(reason "${missing} not found (${install} installs it)")
    else()
        set(reason "this platform lacks ${missing}")
    endif()
    if(BISTABIL_REQUIRE_ALL)
        message(FATAL_ERROR "Cannot build ${what}: ${reason}, and BISTABIL_REQUIRE_ALL is on")
    endif()
    message(STATUS "Leaving out ${what}: ${reason}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/LinkAsShipped.cmake)

# The warnings every target of ours is built with, C or C++.
function(bistabil_warnings target)
    if(BISTABIL_FLAG_STYLE STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                               $<$<BOOL:${BISTABIL_WERROR}>:-Werror>)
    else()
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${BISTABIL_WERROR}>:/WX>)
    endif()
endfunction()

function(bistabil_target_defaults target)
    target_compile_features(${target} PRIVATE cxx_std_17)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    bistabil_warnings(${target})
    bistabil_link_as_shipped(${target})
    if(BISTABIL_SANITIZE AND BISTABIL_FLAG_STYLE STREQUAL "GNU")
        target_compile_options(${target} PRIVATE
            -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()

# Installs a manual page of docs/ into the section its name ends in, compressed as Debian's
# policy asks where gzip is at hand. Every program has one in section 1, named for it: the
# list of those is the list of programs built, which the tests and the Windows readme read.
# Every page, the file format's in section 5 too, is in BISTABIL_ALL_MANPAGES for the lint.
find_program(BISTABIL_GZIP gzip)
function(bistabil_install_manpage page)
    set(source ${PROJECT_SOURCE_DIR}/docs/${page})
    string(REGEX REPLACE "^.*\\." "" section ${page})
    set_property(GLOBAL APPEND PROPERTY BISTABIL_ALL_MANPAGES ${source})
    if(section STREQUAL "1")
        set_property(GLOBAL APPEND PROPERTY BISTABIL_MANPAGES ${source})
    endif()
    if(WIN32)
        return()  # no man there; the zip's readme names the programs instead
    elseif(BISTABIL_GZIP)
        set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
        add_custom_command(OUTPUT ${compressed}
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PROJECT_BINARY_DIR}/man/${page}
            COMMAND ${BISTABIL_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${page}
            DEPENDS ${source} VERBATIM)
        add_custom_target(manpage-${page} ALL DEPENDS ${compressed})
        install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    else()
        install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    endif()
endfunction()
