# JUCE's modules, compiled once into one static library. JUCE ships its modules as interface
# libraries whose sources compile into every target that links them; linking them privately
# here and re-exporting only their headers and definitions keeps that to a single copy.

# A smaller build (the fuzz targets) may choose its modules before including this file.
if(NOT DEFINED VORLA_JUCE_MODULES)
  set(VORLA_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_processors juce_audio_devices juce_audio_utils)
endif()

add_library(vorla_juce STATIC)

foreach(module IN LISTS VORLA_JUCE_MODULES)
  target_link_libraries(vorla_juce PRIVATE juce::${module})
  target_include_directories(vorla_juce PUBLIC
    $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(vorla_juce PUBLIC
    $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()

target_include_directories(vorla_juce PUBLIC
  $<TARGET_PROPERTY:juce_vst3_headers,INTERFACE_INCLUDE_DIRECTORIES>)

target_compile_definitions(vorla_juce PUBLIC
  # We never use JUCE 7's Linux browser: it forks the host and busy-polls; webview/ replaces it.
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  # The VST3 test harness hosts our own bundle.
  JUCE_PLUGINHOST_VST3=1
  # Test hosts pump the message loop themselves.
  JUCE_MODAL_LOOPS_PERMITTED=1
  # Debian strips the bundled codecs; the system libraries stand in.
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1)

target_link_libraries(vorla_juce PRIVATE juce::juce_recommended_config_flags)

# Debian's JUCE decodes images with the system libraries too.
if(WIN32)
  target_link_libraries(vorla_juce PUBLIC vorla_windows_codecs vorla_windows_image_codecs)
else()
  pkg_check_modules(VORLA_IMAGE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg)
  target_link_libraries(vorla_juce PUBLIC PkgConfig::VORLA_CODECS PkgConfig::VORLA_IMAGE_CODECS)
endif()

