#pragma once

/** The plug-in's identity as hosts and users see it. The values come from the build
    (plugin/CMakeLists.txt), the one place they are written down.
*/
namespace alc::identity
{
inline constexpr const char* pluginName = VORLA_PLUGIN_NAME;
inline constexpr const char* vendorName = VORLA_VENDOR_NAME;
inline constexpr const char* versionString = VORLA_VERSION_STRING;
} // namespace alc::identity
