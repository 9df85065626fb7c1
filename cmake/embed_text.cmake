# cmake -DIN=<file> -DOUT=<file.inc> -DSYMBOL=<name> -P embed_text.cmake
# Writes the file's text as one C++ raw string constant.
file(READ ${IN} content)
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\ninline constexpr char ${SYMBOL}[] = R\"tavric_embed(${content})tavric_embed\";\n")
