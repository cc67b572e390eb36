# JUCE for every target that uses it: one interface target for the settings and
# one compiled copy of each module.
find_package(JUCE CONFIG REQUIRED)

# The framework's configuration, shared by everything that includes a JUCE
# header: the product, the assistant, the tools, tests and benchmarks. The same
# definitions everywhere keep the framework's classes identical across targets.
add_library(zel_juce_settings INTERFACE)
target_compile_definitions(zel_juce_settings INTERFACE
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
# JUCE 7.0.5's own headers trip GCC 12's dangling-pointer analysis falsely.
target_compile_options(zel_juce_settings INTERFACE -Wno-dangling-pointer)
target_link_libraries(zel_juce_settings INTERFACE juce::juce_recommended_config_flags)

# A JUCE module target adds its sources to every target that links it, directly
# or through another module. juce_core is the one module needed below the product
# (by the assistant), so its sources are compiled once, here, and the module
# target keeps only its headers, definitions and system libraries; the product's
# modules (which all depend on juce_core) then find its objects in this library.
get_target_property(zel_juce_core_sources juce_core INTERFACE_SOURCES)
set_property(TARGET juce_core PROPERTY INTERFACE_SOURCES "")
add_library(zeljucecore STATIC ${zel_juce_core_sources})
target_link_libraries(zeljucecore PUBLIC juce::juce_core zel_juce_settings)
