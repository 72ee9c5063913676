# The configure step's checks of a product team's settings, run alone:
# cmake -DSOURCE_DIR=... -DTOOL_DIR=... [-DUPDATER_...=...] -P check_build_settings.cmake
# Prints "settings accepted" when the configure step would go on; otherwise stops with its message.
include(${SOURCE_DIR}/cmake/PublisherKeys.cmake)
include(${SOURCE_DIR}/cmake/BuildSettings.cmake)
foreach(setting UPDATER_DEFAULT_BASE_URL UPDATER_PUBLISHER_KEY UPDATER_PUBLISHER_KEY_FILE UPDATER_RELEASE_FLOOR)
  if(NOT DEFINED ${setting})
    set(${setting} "")
  endif()
endforeach()
if(UPDATER_DEFAULT_BASE_URL STREQUAL "")
  set(UPDATER_DEFAULT_BASE_URL "https://update.zarvo.example/kelvor/")
endif()
updater_check_build_settings(${SOURCE_DIR} ${TOOL_DIR})
message(STATUS "settings accepted: keys \"${UPDATER_PUBLISHER_KEY}\", floor ${UPDATER_RELEASE_FLOOR_VALUE}")
