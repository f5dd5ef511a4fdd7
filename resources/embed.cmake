# Writes the bytes of IN as the C++ array kFretmoorRes into OUT.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line keeps the generated file readable. CMake's regular
# expressions have no repeat counts, so the pattern is spelled out.
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.tmp
"// Generated from fretmoor.res at build time; do not edit.\n"
"#include \"resources/module_res.h\"\n"
"const uint8_t kFretmoorRes[] = {\n${bytes}\n};\n"
"const size_t kFretmoorResSize = ${size};\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
