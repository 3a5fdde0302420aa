# Installing and packaging the plug-in bundles (each with its web view helper inside) and the render tool.
#
# `cmake --install build` with no prefix of one's own puts them where hosts look for a user's plug-ins:
# ~/.vst3, ~/.lv2 and ~/.local/bin. With a prefix (`--prefix DIR`, a package) they go under DIR/lib/vst3,
# DIR/lib/lv2 and DIR/bin. The choice is made when installing, as `--prefix` is only known then.

# CMake says whether the prefix is its own default only when the build folder is first configured.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(YW_UNCHOSEN_PREFIX "${CMAKE_INSTALL_PREFIX}" CACHE INTERNAL "The install prefix CMake chose by itself")
endif()

# What a Debian package must carry besides the program: its copyright and changelog. They are installed
# only under a chosen prefix.
set(YW_DOC_DIR ${CMAKE_CURRENT_BINARY_DIR}/package-doc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${YW_DOC_DIR}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${YW_DOC_DIR}/changelog @ONLY)
find_program(YW_GZIP gzip REQUIRED)
execute_process(COMMAND ${YW_GZIP} -9nf ${YW_DOC_DIR}/changelog)

install(CODE "
    if(\"\${CMAKE_INSTALL_PREFIX}\" STREQUAL \"${YW_UNCHOSEN_PREFIX}\")
        set(YW_VST3_DESTINATION \"\$ENV{HOME}/.vst3\")
        set(YW_LV2_DESTINATION \"\$ENV{HOME}/.lv2\")
        set(YW_BIN_DESTINATION \"\$ENV{HOME}/.local/bin\")
        set(YW_VST3_PRESET_DESTINATION \"\$ENV{HOME}/.vst3/presets/Yarrowick\")
    else()
        set(YW_VST3_DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/vst3\")
        set(YW_LV2_DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/lv2\")
        set(YW_BIN_DESTINATION \"\${CMAKE_INSTALL_PREFIX}/bin\")
        set(YW_VST3_PRESET_DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/vst3/presets/Yarrowick\")
        file(INSTALL \"${YW_DOC_DIR}/copyright\" \"${YW_DOC_DIR}/changelog.gz\"
             DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/doc/yw-tindrel\"
             FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
")

foreach(format VST3 LV2)
    string(TOLOWER ${format} extension)
    set(bundle "$<TARGET_GENEX_EVAL:YWTindrel_${format},$<TARGET_PROPERTY:YWTindrel_${format},JUCE_PLUGIN_ARTEFACT_FILE>>")
    # A bundle is replaced whole, so no file of an older version stays behind in it.
    install(CODE "
        set(installed \"\$ENV{DESTDIR}\${YW_${format}_DESTINATION}/YW Tindrel.${extension}\")
        file(REMOVE_RECURSE \"\${installed}\")
        file(INSTALL \"${bundle}\" DESTINATION \"\${YW_${format}_DESTINATION}\" USE_SOURCE_PERMISSIONS)
        if(CMAKE_INSTALL_DO_STRIP)
            file(GLOB_RECURSE binaries \"\${installed}/*.so\" \"\${installed}/*ywtindrel-webview\")
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \${binaries})
        endif()
    ")
endforeach()
# The VST3's presets, in the folder VST3 hosts search under the plug-in's maker and name; replaced whole too.
install(CODE "
    set(presets_folder \"\${YW_VST3_PRESET_DESTINATION}/YW Tindrel\")
    file(REMOVE_RECURSE \"\$ENV{DESTDIR}\${presets_folder}\")
    file(GLOB presets \"${YW_VST3_PRESETS_DIR}/*.vstpreset\")
    file(INSTALL \${presets} DESTINATION \"\${presets_folder}\"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
")
install(CODE "
    file(INSTALL \"$<TARGET_FILE:tindrel-render>\" DESTINATION \"\${YW_BIN_DESTINATION}\" USE_SOURCE_PERMISSIONS)
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${YW_BIN_DESTINATION}/tindrel-render\")
    endif()
")

set(CPACK_PACKAGE_NAME yw-tindrel)
set(CPACK_PACKAGE_VENDOR "Yarrowick")
set(CPACK_PACKAGE_CONTACT "Yarrowick <plugins@yarrowick.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vocal chop effect plug-in (VST3, LV2)")
set(CPACK_PACKAGE_DESCRIPTION "A 16-step gate locked to the host's tempo turns a vocal into rhythmic chops,
followed by drive, a bipolar filter, a tempo delay and a reverb. Its interface
is one web page shown in a WebKitGTK view. Includes tindrel-render, which
runs WAV files through the effect from the command line.")
set(CPACK_PACKAGE_FILE_NAME "yw-tindrel-${PROJECT_VERSION}-linux-x86_64")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The helper opens these at run time through the web view; dpkg-shlibdeps adds the versions and the rest.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libwebkit2gtk-4.1-0, libgtk-3-0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The Debian package installs under /usr; the archive keeps lib/vst3, lib/lv2 and bin at its top.
include(CPack)
