# Fixes to Debian's JUCE 7.0.5, applied in the build: to its plug-in client wrappers, to its X11 windows, and to
# juce_core for the engine's WebAssembly build.
#
# Each file a fix touches is copied from JUCE's modules into build/juce-patched/, patched there with the
# patches in cmake/juce-patches/ (each one starts with a note saying what it fixes and why) and compiled in
# place of JUCE's own. To drop a fix once JUCE carries it, delete its patch and its name below; when a file
# has no patch left, delete its whole block.

set(YW_PATCHED_JUCE ${CMAKE_BINARY_DIR}/juce-patched)

# Writes the patched copy of one file of JUCE's modules; the patches are applied in the order given.
function(yw_patch_juce_file relative_path out_var)
    set(original ${JUCE_MODULES_DIR}/${relative_path})
    set(output ${YW_PATCHED_JUCE}/${relative_path})
    list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce-patches/ OUTPUT_VARIABLE patches)
    # A list cannot pass through one command argument, so the patches travel separated by '|'.
    string(JOIN "|" patch_arg ${patches})
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DORIGINAL=${original} -DPATCHES=${patch_arg} -DOUTPUT=${output}
                -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ApplyJucePatch.cmake
        DEPENDS ${original} ${patches} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ApplyJucePatch.cmake
        COMMENT "Patching JUCE's ${relative_path}"
        VERBATIM)
    set(${out_var} ${output} PARENT_SCOPE)
endfunction()

# Swaps one of JUCE's client wrapper sources for a patched file in what a wrapper target compiles.
function(yw_replace_wrapper_source wrapper_library original patched)
    get_target_property(sources ${wrapper_library} INTERFACE_SOURCES)
    list(FIND sources ${JUCE_MODULES_DIR}/${original} index)
    if(index EQUAL -1)
        message(FATAL_ERROR "${wrapper_library} no longer compiles ${original}; review cmake/JucePatches.cmake")
    endif()
    list(REMOVE_AT sources ${index})
    set_property(TARGET ${wrapper_library} PROPERTY INTERFACE_SOURCES ${sources} ${patched})
endfunction()

# LV2: the play head keeps the host's bar and beat between its position messages (in the host's own count of
# the beat within the bar), bypass is sent to the host only when its switch changes, the choices' scale points
# carry their real values, the Turtle passes lv2_validate, a restored state sends every value to the host, the
# block lengths are read in any integer type hosts give them in, a largest block the plug-in refuses gets no
# buffer, a position message is read from those of its fields that agree with each other, a host's patch:Get is
# answered with every parameter's value, the Turtle names the plug-in's LV2 class and the plug-in's single
# program is no preset.
yw_patch_juce_file(juce_audio_plugin_client/LV2/juce_LV2_Client.cpp patched_lv2_client
    lv2-position.patch
    lv2-bypass.patch
    lv2-scale-points.patch
    lv2-turtle-validation.patch
    lv2-restore-report.patch
    lv2-block-length.patch
    lv2-block-size-limit.patch
    lv2-position-consistency.patch
    lv2-patch-get.patch
    lv2-plugin-class.patch
    lv2-single-program.patch)
yw_replace_wrapper_source(juce_audio_plugin_client_LV2 juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp
    ${patched_lv2_client})

# VST3: the channel mapping is read in place in every block, without a copy that allocates, a block longer than
# the host announced is processed in slices that fit the wrapper's buffers, a largest block the plug-in refuses
# gets none, loading a state tells the host of the new values only once its call has returned, and a host that
# answers with no context menu gets none shown. The header is found in build/juce-patched/ before JUCE's own.
yw_patch_juce_file(juce_audio_processors/format_types/juce_VST3Common.h patched_vst3_common
    vst3-channel-mapping.patch
    vst3-oversized-block-mapper.patch
    vst3-block-size-limit-mapper.patch)
yw_patch_juce_file(juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp patched_vst3_wrapper
    vst3-oversized-block.patch
    vst3-block-size-limit.patch
    vst3-state-restart.patch
    vst3-no-context-menu.patch)
yw_replace_wrapper_source(juce_audio_plugin_client_VST3 juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp
    ${patched_vst3_wrapper})
# The wrapper includes its neighbours by relative paths ("../utility/…"), which must still reach JUCE's.
set_source_files_properties(${patched_vst3_wrapper} PROPERTIES
    INCLUDE_DIRECTORIES ${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3)
if(TARGET YWTindrel_VST3)
    target_sources(YWTindrel_VST3 PRIVATE ${patched_vst3_common})
    target_include_directories(YWTindrel_VST3 BEFORE PRIVATE ${YW_PATCHED_JUCE})
endif()

# X11 windows: the size hints of a window embedded in a host's window are left to the plug-in, which gives them in
# the unit the host counts in. juce_gui_basics.cpp is copied unchanged beside the patched file, which it includes
# by a path relative to itself; its other files are still found in JUCE's module folder.
yw_patch_juce_file(juce_gui_basics/juce_gui_basics.cpp patched_gui_basics)
yw_patch_juce_file(juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp patched_x_window_system
    linux-embedded-window-hints.patch)
yw_replace_wrapper_source(juce_gui_basics juce_gui_basics/juce_gui_basics.cpp ${patched_gui_basics})
set_source_files_properties(${patched_gui_basics} PROPERTIES
    INCLUDE_DIRECTORIES ${JUCE_MODULES_DIR}/juce_gui_basics
    OBJECT_DEPENDS ${patched_x_window_system})

# The patched wrappers size their buffers by the plug-in's own block limit (source/dsp/BlockLimits.h).
set_property(SOURCE ${patched_lv2_client} ${patched_vst3_wrapper} APPEND PROPERTY INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/source)

# The patched copy is still JUCE's code: like the module sources it compiles without warnings.
set_source_files_properties(${patched_lv2_client} ${patched_vst3_wrapper} ${patched_gui_basics} PROPERTIES COMPILE_OPTIONS -w)
# Hosts may hand the LV2 client misaligned event buffers (tests/sanitizers/ubsan.supp says which and why): its
# alignment reports are made recoverable so that the suppression can apply; any other still ends the program.
if(YW_SANITIZERS)
    set_property(SOURCE ${patched_lv2_client} APPEND PROPERTY COMPILE_OPTIONS -fsanitize-recover=alignment)
endif()

# WebAssembly (the engine the page alone plays, source/wasm/): juce_core's system stats use a clock they do not
# declare, and its table of thread priorities has no rows for the browser. These copies go to a folder of their
# own, so the native build never sees them; juce_core.cpp is copied unchanged beside them, because it includes
# its native files by paths relative to itself. Sets out_var to the copied juce_core.cpp and out_deps to every
# copy.
function(yw_patch_juce_core_for_wasm out_var out_deps)
    set(YW_PATCHED_JUCE ${CMAKE_BINARY_DIR}/juce-patched-wasm)
    yw_patch_juce_file(juce_core/juce_core.cpp core_cpp)
    yw_patch_juce_file(juce_core/native/juce_wasm_SystemStats.cpp system_stats
        wasm-system-stats.patch)
    yw_patch_juce_file(juce_core/native/juce_native_ThreadPriorities.h thread_priorities
        wasm-thread-priorities.patch)
    set(${out_var} ${core_cpp} PARENT_SCOPE)
    set(${out_deps} ${core_cpp} ${system_stats} ${thread_priorities} PARENT_SCOPE)
endfunction()
