# JUCE is third-party code: its headers count as system headers and its module sources compile without
# warnings, so the build reports only what the project's own code does, under JUCE's recommended warnings.
# With YW_WARNINGS_AS_ERRORS (the set-up script turns it on) any such warning fails the build.

option(YW_WARNINGS_AS_ERRORS "Fail the build on a warning from the project's own code" OFF)
if(YW_WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
endif()

get_target_property(YW_JUCE_MODULES juce::juce_core INTERFACE_JUCE_MODULE_PATH)
include_directories(SYSTEM ${YW_JUCE_MODULES})

# Called once every target exists: the module sources are compiled within the shared code.
function(yw_quiet_juce_sources)
    file(GLOB units ${YW_JUCE_MODULES}/*/*.cpp ${YW_JUCE_MODULES}/*/*/*.cpp)
    set_source_files_properties(${units} TARGET_DIRECTORY YWTindrel PROPERTIES COMPILE_OPTIONS -w)
endfunction()
