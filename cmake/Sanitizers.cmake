# A build for hunting memory and undefined-behaviour faults: every target is compiled with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the first report ends the program (tests/sanitizers/ sets what else a report
# does). scripts/test-sanitized.sh configures it in a build folder of its own and runs the tests there.
option(YW_SANITIZERS "Compile everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# A host that is not instrumented (jalv) can load an instrumented plug-in only with the sanitizer runtime
# preloaded: the test scripts put this in LD_PRELOAD for the host alone. Empty in a normal build.
set(YW_HOST_PRELOAD "")

if(YW_SANITIZERS)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
        OUTPUT_VARIABLE YW_HOST_PRELOAD OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    file(REAL_PATH ${YW_HOST_PRELOAD} YW_HOST_PRELOAD)
endif()
