# Windows: the libraries Debian's JUCE leaves to the system come from the static prefix that
# scripts/windows-deps builds from Debian's source packages (VORLA_WINDOWS_DEPS). pkg-config is
# not asked: it would answer with the build machine's Linux libraries.

if(NOT VORLA_WINDOWS_DEPS OR NOT EXISTS "${VORLA_WINDOWS_DEPS}/.complete")
  message(FATAL_ERROR "VORLA_WINDOWS_DEPS must name a prefix built by scripts/windows-deps "
                      "(scripts/build-windows passes it)")
endif()

# vorla_windows_static_libraries(target lib...): an interface target linking the prefix's static
# archives by full path, in the order given (the linker resolves left to right).
function(vorla_windows_static_libraries target)
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${VORLA_WINDOWS_DEPS}/include)
  foreach(name IN LISTS ARGN)
    set(archive ${VORLA_WINDOWS_DEPS}/lib/lib${name}.a)
    if(NOT EXISTS ${archive})
      message(FATAL_ERROR "${archive} is missing: rebuild the prefix with scripts/windows-deps")
    endif()
    target_link_libraries(${target} INTERFACE ${archive})
  endforeach()
endfunction()

vorla_windows_static_libraries(vorla_windows_codecs vorbisenc vorbisfile vorbis ogg FLAC)
# The archives are static: their headers must not ask for DLL imports.
target_compile_definitions(vorla_windows_codecs INTERFACE FLAC__NO_DLL)

vorla_windows_static_libraries(vorla_windows_image_codecs png16 jpeg)
# zlib for libpng is Debian's MinGW build (libz-mingw-w64-dev).
target_link_libraries(vorla_windows_image_codecs INTERFACE z)

set(GTest_DIR ${VORLA_WINDOWS_DEPS}/lib/cmake/GTest CACHE PATH "GoogleTest built for Windows")
