# Compiler settings every target of this project shares; they reach only our own targets.

option(BISTABIL_WERROR "Treat compiler warnings as errors (the default preset turns it on under CI)" OFF)
option(BISTABIL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

function(bistabil_target_defaults target)
    target_compile_features(${target} PRIVATE cxx_std_17)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
        if(BISTABIL_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
        if(BISTABIL_SANITIZE)
            target_compile_options(${target} PRIVATE
                -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
            target_link_options(${target} PRIVATE -fsanitize=address,undefined)
        endif()
    elseif(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${BISTABIL_WERROR}>:/WX>)
    endif()
endfunction()
