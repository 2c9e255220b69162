# Writes the text of `input` into `output` as the definition of the C++ array `symbol` (a
# qualified name, e.g. platform::embeddedInfoPlist). Runs at configure time; the input is a
# configure dependency, so editing it regenerates the source.
function(tavelin_embed_text input output namespace symbol)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
    file(READ ${input} content HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
    file(CONFIGURE OUTPUT ${output} CONTENT
        "namespace ${namespace} {\nextern const char ${symbol}[];\nconst char ${symbol}[] = {${bytes} 0};\n}\n"
        @ONLY)
endfunction()
