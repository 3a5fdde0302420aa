# The engine as a WebAssembly module for the page alone in a browser: the same files of source/dsp/ as the
# plug-in's (with the records and curves of source/model/ they include), with the parts of JUCE they use,
# compiled by Debian's emscripten into one module with no JavaScript of emscripten's own (the page's audio
# worklet instantiates it; see page/player/). Written to
# YW_PLAYER_DIR/tindrel-engine.wasm (YW_WASM_ENGINE); the page build copies it beside the page, never into the
# plug-in.

find_program(YW_EMXX em++ REQUIRED)

set(YW_WASM_ENGINE ${YW_PLAYER_DIR}/tindrel-engine.wasm)
set(wasm_objects_dir ${YW_PLAYER_DIR}/objects)

yw_patch_juce_core_for_wasm(patched_juce_core patched_juce_files)

# What the engine uses of JUCE, as the plug-in's build configures it; no audio file codecs, no network.
set(wasm_flags
    -O2 -std=c++17
    -DNDEBUG=1
    -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    -DJUCE_STANDALONE_APPLICATION=0
    -DJUCE_MODULE_AVAILABLE_juce_core=1
    -DJUCE_MODULE_AVAILABLE_juce_audio_basics=1
    -DJUCE_MODULE_AVAILABLE_juce_audio_formats=1
    -DJUCE_MODULE_AVAILABLE_juce_dsp=1
    -DJUCE_USE_FLAC=0
    -DJUCE_USE_OGGVORBIS=0
    -DJUCE_USE_CURL=0
    -DJUCE_WEB_BROWSER=0
    -DJUCE_DISPLAY_SPLASH_SCREEN=0
    -I${JUCE_MODULES_DIR}
    # juce_core.cpp's copy finds the rest of its module here.
    -I${JUCE_MODULES_DIR}/juce_core
    -I${PROJECT_SOURCE_DIR}/source
    # Debian's juce_core uses the system's zlib; only its header is needed here, on a path of its own, as the
    # rest of /usr/include is the host's, not the browser's.
    -I${YW_PLAYER_DIR}/zlib-include)

file(MAKE_DIRECTORY ${YW_PLAYER_DIR}/zlib-include)
file(CREATE_LINK /usr/include/zlib.h ${YW_PLAYER_DIR}/zlib-include/zlib.h SYMBOLIC)
file(CREATE_LINK /usr/include/zconf.h ${YW_PLAYER_DIR}/zlib-include/zconf.h SYMBOLIC)

# emscripten's optimiser runs on Node and needs acorn, which the page's npm packages hold.
set(wasm_emxx ${CMAKE_COMMAND} -E env NODE_PATH=${PROJECT_SOURCE_DIR}/node_modules ${YW_EMXX})

set(wasm_own_sources
    ${PROJECT_SOURCE_DIR}/source/dsp/StepClock.cpp
    ${PROJECT_SOURCE_DIR}/source/dsp/BeatFollower.cpp
    ${PROJECT_SOURCE_DIR}/source/dsp/TindrelEngine.cpp
    ${PROJECT_SOURCE_DIR}/source/dsp/ChopGate.cpp
    ${PROJECT_SOURCE_DIR}/source/dsp/Drive.cpp
    ${PROJECT_SOURCE_DIR}/source/dsp/BipolarFilter.cpp
    ${PROJECT_SOURCE_DIR}/source/dsp/TempoDelay.cpp
    ${PROJECT_SOURCE_DIR}/source/dsp/SpaceReverb.cpp
    ${PROJECT_SOURCE_DIR}/source/dsp/OutputStage.cpp
    ${PROJECT_SOURCE_DIR}/source/MeterFeed.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EngineExports.cpp)
set(wasm_juce_sources
    ${patched_juce_core}
    ${JUCE_MODULES_DIR}/juce_audio_basics/juce_audio_basics.cpp
    ${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp
    ${JUCE_MODULES_DIR}/juce_dsp/juce_dsp.cpp)

set(wasm_objects)
foreach(wasm_source IN LISTS wasm_own_sources wasm_juce_sources)
    get_filename_component(wasm_name ${wasm_source} NAME_WE)
    set(wasm_object ${wasm_objects_dir}/${wasm_name}.o)
    # JUCE's code compiles quietly, as in the native build; the project's own shows its warnings.
    if(wasm_source IN_LIST wasm_juce_sources)
        set(wasm_warnings -w)
    else()
        set(wasm_warnings -Wall -Wextra -Werror)
    endif()
    add_custom_command(OUTPUT ${wasm_object}
        COMMAND ${wasm_emxx} ${wasm_flags} ${wasm_warnings} -MD -MF ${wasm_object}.d -c ${wasm_source} -o ${wasm_object}
        DEPENDS ${wasm_source} ${patched_juce_files}
        DEPFILE ${wasm_object}.d
        COMMENT "Compiling ${wasm_name} for WebAssembly"
        VERBATIM)
    list(APPEND wasm_objects ${wasm_object})
endforeach()

# A module of its own: no emscripten JavaScript around it, its memory growing as the engine prepares for a
# higher rate (the delay holds four seconds), exports kept by name for the worklet.
add_custom_command(OUTPUT ${YW_PLAYER_DIR}/tindrel-engine.wasm
    COMMAND ${wasm_emxx} -O2 ${wasm_objects} -o ${YW_PLAYER_DIR}/tindrel-engine.wasm
            --no-entry -sSTANDALONE_WASM=1 -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=65536 -sINITIAL_MEMORY=2097152
    DEPENDS ${wasm_objects}
    COMMENT "Linking the engine's WebAssembly module"
    VERBATIM)
