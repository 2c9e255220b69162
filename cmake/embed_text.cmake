# Writes INPUT's text into OUTPUT as the definition of platform::embeddedInfoPlist.
file(READ ${INPUT} content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE ${OUTPUT} "namespace platform {\nextern const char embeddedInfoPlist[];\nconst char embeddedInfoPlist[] = {${bytes} '\\0'};\n}  // namespace platform\n")
