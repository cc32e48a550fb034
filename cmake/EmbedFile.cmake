# Embeds a binary file into a target as a constant byte array, regenerated when the file changes.
# Usage: zarn_embed_file(target input symbol)
#   defines, in namespace norix::embedded, `extern const unsigned char <symbol>[]` and
#   `extern const size_t <symbol>Size` (declare them where they are used).
# Run as a script (cmake -P) it writes the source: -DINPUT=... -DOUTPUT=... -DSYMBOL=...
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\nnamespace norix::embedded {\n"
    "extern const unsigned char ${SYMBOL}[];\nextern const size_t ${SYMBOL}Size;\n"
    "alignas(16) const unsigned char ${SYMBOL}[] = {\n${bytes}0};\n"
    "const size_t ${SYMBOL}Size = ${size};\n}\n")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

function(zarn_embed_file target input symbol)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    DEPENDS ${input} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
