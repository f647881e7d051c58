# Compiles a set of JUCE modules into one static library. JUCE's own CMake API needs its
# juceaide tool, which isn't available here, so the modules' top-level sources are compiled
# directly, as JUCE's module format allows.

set (TONELATCH_JUCE_DIR "${CMAKE_SOURCE_DIR}/.deps/juce" CACHE PATH "Folder holding JUCE's modules/")
set (TONELATCH_JUCE_MODULES_DIR "${TONELATCH_JUCE_DIR}/modules")
set (TONELATCH_VST3_SDK_DIR "${TONELATCH_JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")

if (NOT EXISTS "${TONELATCH_JUCE_MODULES_DIR}/juce_core/juce_core.h")
    message (FATAL_ERROR "JUCE sources not found in ${TONELATCH_JUCE_DIR}: run scripts/fetch-juce.sh")
endif()

find_package (PkgConfig REQUIRED)
pkg_check_modules (TONELATCH_SYSTEM_LIBS REQUIRED IMPORTED_TARGET freetype2 fontconfig libpng libjpeg zlib)
find_package (Threads REQUIRED)

# Debian strips JUCE's copies of these libraries; the system's are linked instead.
set (TONELATCH_JUCE_COMMON_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_PLUGINHOST_AU=0
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)

set (TONELATCH_JUCE_MODULE_SOURCES
    juce_core/juce_core.cpp
    juce_core/juce_core_CompilationTime.cpp
    juce_events/juce_events.cpp
    juce_data_structures/juce_data_structures.cpp
    juce_graphics/juce_graphics.cpp
    juce_graphics/juce_graphics_Harfbuzz.cpp
    juce_graphics/juce_graphics_Sheenbidi.c
    juce_gui_basics/juce_gui_basics.cpp
    juce_gui_extra/juce_gui_extra.cpp
    juce_audio_basics/juce_audio_basics.cpp
    juce_audio_processors/juce_audio_processors.cpp
    juce_audio_processors/juce_audio_processors_ara.cpp)

# The modules every library gets unless it names fewer.
set (TONELATCH_JUCE_MODULES
    juce_core
    juce_events
    juce_data_structures
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_audio_basics
    juce_audio_processors)

# tonelatch_add_juce_library (<name> [MODULES <modules...>] DEFINITIONS <defs...>)
# Every library gets the same modules unless MODULES names fewer; the definitions decide what
# they are for (the plug-in's own copy, a hosting copy for the tests, the framework's own tests).
function (tonelatch_add_juce_library name)
    cmake_parse_arguments (ARG "" "" "MODULES;DEFINITIONS" ${ARGN})
    if (NOT ARG_MODULES)
        set (ARG_MODULES ${TONELATCH_JUCE_MODULES})
    endif()

    set (sources "")
    foreach (source IN LISTS TONELATCH_JUCE_MODULE_SOURCES)
        string (REGEX REPLACE "/.*" "" module "${source}")
        if (module IN_LIST ARG_MODULES)
            list (APPEND sources "${TONELATCH_JUCE_MODULES_DIR}/${source}")
        endif()
    endforeach()
    list (TRANSFORM ARG_MODULES PREPEND "JUCE_MODULE_AVAILABLE_" OUTPUT_VARIABLE available)
    list (TRANSFORM available APPEND "=1")

    add_library (${name} STATIC ${sources})

    target_compile_features (${name} PUBLIC cxx_std_17)
    set_target_properties (${name} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)

    # SYSTEM keeps JUCE's warnings out of our targets' builds.
    target_include_directories (${name} SYSTEM PUBLIC
        "${TONELATCH_JUCE_MODULES_DIR}"
        "${TONELATCH_VST3_SDK_DIR}")
    target_compile_definitions (${name} PUBLIC ${TONELATCH_JUCE_COMMON_DEFINITIONS} ${available} ${ARG_DEFINITIONS})
    target_compile_options (${name} PRIVATE -w)
    target_link_libraries (${name} PUBLIC PkgConfig::TONELATCH_SYSTEM_LIBS Threads::Threads ${CMAKE_DL_LIBS} rt)
endfunction()
