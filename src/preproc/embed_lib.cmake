# Writes a C++ source holding every file named in LIST_FILE (one absolute
# path per line, all under LIB_DIR) as a byte array, keyed "lib/<relative
# path>". Run with: cmake -DLIB_DIR=... -DLIST_FILE=... -DOUT=... -P embed_lib.cmake
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${LIST_FILE}" files)
string(REPEAT "0x..," 16 sixteen)
set(arrays "")
set(entries "")
set(count 0)
foreach(f IN LISTS files)
  if(f STREQUAL "")
    continue()
  endif()
  file(RELATIVE_PATH rel "${LIB_DIR}" "${f}")
  file(READ "${f}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  # Sixteen bytes to a line of the generated array.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(${sixteen})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "// lib/${rel}\nconst unsigned char file${count}[] = {\n    ${bytes}0x00};\n\n")
  string(APPEND entries "    {\"lib/${rel}\", file${count}, ${size}},\n")
  math(EXPR count "${count} + 1")
endforeach()

file(WRITE "${OUT}.tmp" "// Generated from the files under lib/ by embed_lib.cmake. Do not edit.
#include \"preproc/embedded_data.h\"

namespace tvx::embedded_data {
namespace {

${arrays}}  // namespace

const Entry kEntries[] = {
${entries}    {nullptr, nullptr, 0},
};
const std::size_t kCount = ${count};

}  // namespace tvx::embedded_data
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
