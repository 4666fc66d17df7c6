# Every JUCE module is compiled once, into one static library that the plug-in,
# the tests and the tools all link.
add_library(zelvorin_juce STATIC)

target_link_libraries(zelvorin_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_opengl
        juce::juce_audio_basics
        juce::juce_audio_formats
        juce::juce_audio_processors
    PUBLIC
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

target_compile_definitions(zelvorin_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_PLUGINHOST_VST3=1)

# Consumers see the module headers and the same configuration macros.
target_include_directories(zelvorin_juce INTERFACE
    $<TARGET_PROPERTY:zelvorin_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(zelvorin_juce INTERFACE
    $<TARGET_PROPERTY:zelvorin_juce,COMPILE_DEFINITIONS>)

set_target_properties(zelvorin_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
