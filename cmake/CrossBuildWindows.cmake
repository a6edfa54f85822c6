# Script mode (cmake -P): cross-builds bistabil.exe for the Windows checks.
# Expects SOURCE_DIR, BINARY_DIR and WERROR. Prints "SKIPPED:" when the cross compiler is absent.
find_program(mingw_cxx i686-w64-mingw32-g++)
if(NOT mingw_cxx)
    message("SKIPPED: no 32-bit Windows cross compiler; apt-get install g++-mingw-w64-i686")
    return()
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja
            -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/toolchains/i686-w64-mingw32.cmake
            -DCMAKE_BUILD_TYPE=Release -DBISTABIL_WERROR=${WERROR} -DBISTABIL_BUILD_TOOLS=OFF
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} COMMAND_ERROR_IS_FATAL ANY)
