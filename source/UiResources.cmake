# Copies the assembled page into the folder the resource table is made from, in the table's order,
# and lists the files for juceaide. The page is stored without its document type line, which the
# resource provider puts back.
#   cmake -DPAGE_DIR=<assembled page> -DOUT_DIR=<folder> -P UiResources.cmake

file(READ "${PAGE_DIR}/index.html" page)
string(FIND "${page}" "\n" lineEnd)
math(EXPR bodyStart "${lineEnd} + 1")
string(SUBSTRING "${page}" ${bodyStart} -1 body)
file(MAKE_DIRECTORY "${OUT_DIR}/files")
file(WRITE "${OUT_DIR}/files/index.html" "${body}")

set(list "${OUT_DIR}/files/index.html\n")
foreach(file fonts/Poppins-Regular.ttf fonts/Poppins-SemiBold.ttf fonts/Poppins-Bold.ttf juce/index.js juce/check_native_interop.js)
    get_filename_component(name "${file}" NAME)
    file(COPY_FILE "${PAGE_DIR}/${file}" "${OUT_DIR}/files/${name}" ONLY_IF_DIFFERENT)
    string(APPEND list "${OUT_DIR}/files/${name}\n")
endforeach()
file(WRITE "${OUT_DIR}/input_file_list" "${list}")
