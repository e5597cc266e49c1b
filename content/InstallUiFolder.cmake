# Mirrors the built web page into a plug-in's Resources/ui folder, run as
#   cmake -DSOURCE=<page build folder> -DDESTINATION=<.../Resources/ui> -P InstallUiFolder.cmake
# The folder is always made, empty until a page has been built (the fallback page shows then),
# and replaced as a whole so files the page no longer has do not linger.
file(REMOVE_RECURSE "${DESTINATION}")
file(MAKE_DIRECTORY "${DESTINATION}")
if(IS_DIRECTORY "${SOURCE}")
  file(COPY "${SOURCE}/" DESTINATION "${DESTINATION}")
endif()
