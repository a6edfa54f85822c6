# Script mode (cmake -P): the one Wine prefix, and the one running wineserver, that all the
# Windows checks share. ACTION=setup makes the prefix WINEPREFIX and leaves a persistent server
# for it; ACTION=cleanup stops the server and removes the prefix. TMPDIR, where Wine keeps the
# server's socket, lies inside the prefix. Prints "SKIPPED:" when Wine is absent.
find_program(wineboot wineboot)
find_program(wineserver wineserver)
if(NOT wineboot OR NOT wineserver)
    message("SKIPPED: needs wine (tools/install-deps --tests installs it)")
    return()
endif()
set(prefix "$ENV{WINEPREFIX}")
set(tmp "$ENV{TMPDIR}")
if(NOT prefix OR NOT tmp)
    message(FATAL_ERROR "WINEPREFIX and TMPDIR must be set")
endif()

if(ACTION STREQUAL "setup")
    execute_process(COMMAND ${wineserver} -k OUTPUT_QUIET ERROR_QUIET)  # a server left by a crash
    file(REMOVE_RECURSE "${prefix}")
    file(MAKE_DIRECTORY "${prefix}" "${tmp}" "$ENV{HOME}")
    # Output into a file, not a pipe: a server the command starts keeps what it was given, and
    # the pipe would not end while the server runs.
    set(log "${tmp}/wine.log")
    execute_process(COMMAND ${wineboot} --init OUTPUT_FILE "${log}" ERROR_FILE "${log}"
                    RESULT_VARIABLE booted)
    # The server wineboot started saves the registry only as it ends; wait for that, so that a
    # copy of the prefix is whole.
    execute_process(COMMAND ${wineserver} -w)
    if(booted EQUAL 0)
        execute_process(COMMAND ${wineserver} -p OUTPUT_FILE "${log}" ERROR_FILE "${log}"
                        RESULT_VARIABLE booted)
    endif()
    # Wine's own services, started now with the log for their output: started by a test's run,
    # they would hold its pipes open for as long as the server runs.
    if(booted EQUAL 0)
        execute_process(COMMAND ${wineboot} --init OUTPUT_FILE "${log}" ERROR_FILE "${log}"
                        RESULT_VARIABLE booted)
    endif()
    if(NOT booted EQUAL 0)
        file(READ "${log}" output)
        message(FATAL_ERROR "Wine did not start (${booted}):\n${output}")
    endif()
elseif(ACTION STREQUAL "cleanup")
    execute_process(COMMAND ${wineserver} -k OUTPUT_QUIET ERROR_QUIET)
    file(REMOVE_RECURSE "${prefix}")
else()
    message(FATAL_ERROR "ACTION must be setup or cleanup")
endif()
