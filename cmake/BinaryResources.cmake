# tonelatch_add_binary_resources (<target> NAMESPACE <ns> FILES <files...>)
# Compiles each listed file into a byte array <ns>::<file name as a C identifier> with a
# matching <...>Size, all declared in the generated header <ns>.h.
function (tonelatch_add_binary_resources target)
    cmake_parse_arguments (ARG "" "NAMESPACE" "FILES" ${ARGN})

    set (outDir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    set (header "${outDir}/${ARG_NAMESPACE}.h")
    set (declarations "")
    set (sources "")

    foreach (file IN LISTS ARG_FILES)
        get_filename_component (path "${file}" ABSOLUTE)
        get_filename_component (fileName "${file}" NAME)
        string (MAKE_C_IDENTIFIER "${fileName}" symbol)
        set (source "${outDir}/${symbol}.cpp")

        add_custom_command (OUTPUT "${source}"
            COMMAND "${CMAKE_COMMAND}" -DINPUT=${path} -DOUTPUT=${source}
                    -DNAMESPACE=${ARG_NAMESPACE} -DSYMBOL=${symbol}
                    -P "${TONELATCH_CMAKE_DIR}/EmbedFile.cmake"
            DEPENDS "${path}" "${TONELATCH_CMAKE_DIR}/EmbedFile.cmake"
            COMMENT "Embedding ${fileName}"
            VERBATIM)

        list (APPEND sources "${source}")
        string (APPEND declarations "    extern const unsigned char ${symbol}[];\n    extern const std::size_t ${symbol}Size;\n")
    endforeach()

    file (CONFIGURE OUTPUT "${header}" CONTENT
"#pragma once\n\n#include <cstddef>\n\nnamespace ${ARG_NAMESPACE}\n{\n${declarations}}\n" @ONLY)

    add_library (${target} STATIC ${sources})
    set_target_properties (${target} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden)
    target_include_directories (${target} PUBLIC "${outDir}")
endfunction()
