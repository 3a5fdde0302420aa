# Writes a patched copy of one of JUCE's files:
#   cmake -DORIGINAL=<file> -DPATCHES=<patch>|<patch>… -DOUTPUT=<file> -P ApplyJucePatch.cmake
# JUCE's sources have Windows line ends; the copy gets Unix ones, so the patches stay plain text.
file(READ "${ORIGINAL}" text)
string(REPLACE "\r\n" "\n" text "${text}")
file(WRITE "${OUTPUT}.work" "${text}")
string(REPLACE "|" ";" patches "${PATCHES}")

foreach(patch_file IN LISTS patches)
    # No fuzz: a patch that no longer fits JUCE's file stops the build instead of landing in the wrong place.
    execute_process(
        COMMAND patch --silent --fuzz=0 --no-backup-if-mismatch --reject-file=- "${OUTPUT}.work" "${patch_file}"
        RESULT_VARIABLE failed)
    if(failed)
        file(REMOVE "${OUTPUT}.work")
        message(FATAL_ERROR "${patch_file} does not apply to ${ORIGINAL}")
    endif()
endforeach()

file(RENAME "${OUTPUT}.work" "${OUTPUT}")
