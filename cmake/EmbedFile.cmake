# Script mode: writes INPUT as a C++ byte array NAMESPACE::SYMBOL into OUTPUT.
file (READ "${INPUT}" hex HEX)
file (SIZE "${INPUT}" size)
string (REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string (REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file (WRITE "${OUTPUT}"
"#include <cstddef>\n\nnamespace ${NAMESPACE}\n{\n    extern const unsigned char ${SYMBOL}[];\n    extern const std::size_t ${SYMBOL}Size;\n\n    const unsigned char ${SYMBOL}[] = {\n${bytes}0x00 };\n    const std::size_t ${SYMBOL}Size = ${size};\n}\n")
