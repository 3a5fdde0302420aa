# A build for hunting memory and undefined-behaviour faults: every target is compiled with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the first report ends the program (the options in tests/sanitizers/ decide
# what else a report does). Used by scripts/test-sanitized.sh in a build folder of its own.
option(YW_SANITIZERS "Compile everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(YW_SANITIZERS)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
