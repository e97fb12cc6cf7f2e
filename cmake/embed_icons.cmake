# Writes OUT: the program icons of res/icons as byte arrays (ProgramIconPngs),
# so that the desktop registration can install them from the program alone.
set(sizes 16 32 48 64 128 256)
set(body "// Generated from res/icons by cmake/embed_icons.cmake.\n#include \"platform/desktop_association.h\"\n\nnamespace veltor {\nnamespace {\n")
set(table "")
foreach(size ${sizes})
  file(READ ${SRC}/veltor_${size}.png hex HEX)
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char kIcon${size}[] = {${bytes}};\n")
  string(APPEND table "      {${size}, kIcon${size}, sizeof kIcon${size}},\n")
endforeach()
string(APPEND body "}  // namespace\n\nconst std::vector<IconPng>& ProgramIconPngs() {\n  static const std::vector<IconPng> icons = {\n${table}  };\n  return icons;\n}\n\n}  // namespace veltor\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
