# The VST3 module: Tonelatch.vst3/Contents/x86_64-linux/Tonelatch.so, with the JUCE VST3
# client compiled into it, and Contents/Resources/moduleinfo.json written by the SDK's
# module-info tool (JUCE's manifest helper) once the module has linked.

set (TONELATCH_BUNDLE_DIR "${CMAKE_BINARY_DIR}/${TONELATCH_PLUGIN_NAME}.vst3")

add_library (Tonelatch MODULE
    "${TONELATCH_JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
target_link_libraries (Tonelatch PRIVATE TonelatchPlugin TonelatchJuce)
target_compile_options (Tonelatch PRIVATE -w)
set_target_properties (Tonelatch PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${TONELATCH_PLUGIN_NAME}"
    LIBRARY_OUTPUT_DIRECTORY "${TONELATCH_BUNDLE_DIR}/Contents/x86_64-linux"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
# Only the three VST3 entry points leave the module.
target_link_options (Tonelatch PRIVATE "-Wl,--version-script=${TONELATCH_CMAKE_DIR}/exports.map")
# Clang leaves the sanitizer runtime out of modules, to the executable that loads them.
if (NOT (TONELATCH_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options (Tonelatch PRIVATE -Wl,--no-undefined)
endif()
set_property (TARGET Tonelatch APPEND PROPERTY LINK_DEPENDS "${TONELATCH_CMAKE_DIR}/exports.map")

add_executable (TonelatchManifestHelper
    "${TONELATCH_JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3ManifestHelper.cpp")
target_include_directories (TonelatchManifestHelper SYSTEM PRIVATE
    "${TONELATCH_JUCE_MODULES_DIR}" "${TONELATCH_VST3_SDK_DIR}")
target_compile_features (TonelatchManifestHelper PRIVATE cxx_std_17)
target_compile_options (TonelatchManifestHelper PRIVATE -w)
target_link_libraries (TonelatchManifestHelper PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)

add_custom_command (TARGET Tonelatch POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${TONELATCH_BUNDLE_DIR}/Contents/Resources"
    COMMAND TonelatchManifestHelper -create -version "${TONELATCH_VERSION}"
            -path "${TONELATCH_BUNDLE_DIR}"
            -output "${TONELATCH_BUNDLE_DIR}/Contents/Resources/moduleinfo.json"
    VERBATIM)
add_dependencies (Tonelatch TonelatchManifestHelper)
