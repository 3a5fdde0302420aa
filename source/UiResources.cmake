# Copies the assembled page's served files (as its served-files.txt lists them) into the folder the
# resource table is made from, and lists them for juceaide. Files are served by name alone, so the
# folders go. The page is stored without its document type line, which the resource provider puts back.
#   cmake -DPAGE_DIR=<assembled page> -DOUT_DIR=<folder> -P UiResources.cmake

file(STRINGS "${PAGE_DIR}/served-files.txt" served)
file(MAKE_DIRECTORY "${OUT_DIR}/files")
set(list "")
foreach(file IN LISTS served)
    get_filename_component(name "${file}" NAME)
    if(name STREQUAL "index.html")
        file(READ "${PAGE_DIR}/${file}" page)
        string(FIND "${page}" "\n" lineEnd)
        math(EXPR bodyStart "${lineEnd} + 1")
        string(SUBSTRING "${page}" ${bodyStart} -1 body)
        file(WRITE "${OUT_DIR}/files/index.html" "${body}")
    else()
        file(COPY_FILE "${PAGE_DIR}/${file}" "${OUT_DIR}/files/${name}" ONLY_IF_DIFFERENT)
    endif()
    string(APPEND list "${OUT_DIR}/files/${name}\n")
endforeach()
file(WRITE "${OUT_DIR}/input_file_list" "${list}")
