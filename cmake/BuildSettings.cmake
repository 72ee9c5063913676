# The settings a product team gives its build, checked before anything is built: a slip in one of
# them would otherwise ship an updater that fetches from nowhere or refuses every package.

# The base address: the package's address is this text followed directly by "kelvor.zip".
function(updater_check_base_url url)
  string(TOLOWER "${url}" lowered)
  if(NOT lowered MATCHES "^https?://[^/?# ]+/([^?# ]*/)?$")
    message(FATAL_ERROR "UPDATER_DEFAULT_BASE_URL must be an absolute http or https address ending in "
                        "\"/\" (kelvor.zip is appended to it as it stands), not \"${url}\"")
  endif()
  if(lowered MATCHES "^http:")
    message(WARNING "UPDATER_DEFAULT_BASE_URL \"${url}\" is plain http: anyone on the network can answer "
                    "in the server's place (a keyed build still refuses unsigned and older packages, "
                    "but not a replay of the newest one or a withheld release)")
  endif()
endfunction()

# A release number as the signature and the release record write it: decimal, no leading zero, at
# most 2^64 - 1.
function(updater_check_release_number name value)
  string(LENGTH "${value}" digits)
  if(NOT value MATCHES "^(0|[1-9][0-9]*)$" OR digits GREATER 20
     OR (digits EQUAL 20 AND value STRGREATER "18446744073709551615"))
    message(FATAL_ERROR "${name} must be a whole number from 0 to 18446744073709551615 in decimal, "
                        "without leading zeros, not \"${value}\"")
  endif()
endfunction()

# Checks every setting; sets UPDATER_PUBLISHER_KEY to the key list (from the key file when one is
# named) and UPDATER_RELEASE_FLOOR_VALUE to build_config.h's floor. tool_dir: where the key check is
# built (cmake/PublisherKeys.cmake).
function(updater_check_build_settings source_dir tool_dir)
  updater_check_base_url("${UPDATER_DEFAULT_BASE_URL}")
  # The key list: from the file when one is named, so every build command of a product reads the same.
  set(keys "${UPDATER_PUBLISHER_KEY}")
  if(NOT UPDATER_PUBLISHER_KEY_FILE STREQUAL "")
    if(NOT keys STREQUAL "")
      message(FATAL_ERROR "Give UPDATER_PUBLISHER_KEY or UPDATER_PUBLISHER_KEY_FILE, not both")
    endif()
    updater_read_publisher_key_file("${UPDATER_PUBLISHER_KEY_FILE}" keys)
    if(NOT CMAKE_SCRIPT_MODE_FILE)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${UPDATER_PUBLISHER_KEY_FILE}")
    endif()
  endif()
  updater_check_publisher_keys(${source_dir} ${tool_dir} "${keys}")
  set(UPDATER_PUBLISHER_KEY "${keys}" PARENT_SCOPE)

  # build_config.h's floor: none, or the number.
  set(floor "std::nullopt")
  if(NOT UPDATER_RELEASE_FLOOR STREQUAL "")
    updater_check_release_number(UPDATER_RELEASE_FLOOR "${UPDATER_RELEASE_FLOOR}")
    if(keys STREQUAL "")
      message(FATAL_ERROR "UPDATER_RELEASE_FLOOR needs publisher keys: a build without them reads no "
                          "release numbers")
    endif()
    set(floor "std::uint64_t{${UPDATER_RELEASE_FLOOR}u}")
  endif()
  set(UPDATER_RELEASE_FLOOR_VALUE "${floor}" PARENT_SCOPE)
endfunction()
