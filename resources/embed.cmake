# cmake -DINPUT=file.res -DOUTPUT=file.cpp -P embed.cmake
# Writes the bytes of INPUT as a C++ array: qv_resource_data (aligned for the .res format's
# DWORD fields and in-place UTF-16 strings) and qv_resource_size.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 row)
string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from quorvex.res by resources/embed.cmake.\n"
  "#include <cstddef>\n\n"
  "extern \"C\" alignas(8) const unsigned char qv_resource_data[] = {\n    ${bytes}\n};\n"
  "extern \"C\" const size_t qv_resource_size = ${size};\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
