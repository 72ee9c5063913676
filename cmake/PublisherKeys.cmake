# The publisher keys a build carries, checked where they are given: a key that names no usable
# Ed25519 public key would make the built updater refuse every package signed with it, so the
# configure step stops instead. The check is tools/publisher-key-check, built for the machine that
# runs the configure step (never with the cross toolchain) from the engine's own key rules.
# Also usable from a script (cmake -P), as the configure-time tests do.

# Builds the check in tool_dir (once; later calls only see that it is current) and runs it on the
# keys of list, separated by single spaces. Stops with a message naming the bad key.
function(updater_check_publisher_keys source_dir tool_dir list)
  if(list STREQUAL "")
    return()
  endif()
  # Only single spaces: the list reaches build_config.h as it stands, and the updater splits it at
  # spaces alone, so a ";" (a CMake list) or a tab would join two keys into one it cannot decode.
  if(NOT list MATCHES "^[^ ;\t\r\n]+( [^ ;\t\r\n]+)*$")
    message(FATAL_ERROR "UPDATER_PUBLISHER_KEY: keys are separated by single spaces (no \";\", tab or "
                        "line break), with none before the first or after the last, not \"${list}\"")
  endif()
  # The host's compiler: nothing of a cross build's toolchain reaches the nested configure.
  set(host_env ${CMAKE_COMMAND} -E env --unset=CMAKE_TOOLCHAIN_FILE --unset=CXX --unset=CC
               --unset=CXXFLAGS --unset=LDFLAGS)
  if(NOT EXISTS ${tool_dir}/CMakeCache.txt)
    execute_process(COMMAND ${host_env} ${CMAKE_COMMAND} -S ${source_dir}/tools/publisher-key-check
                            -B ${tool_dir} -DCMAKE_BUILD_TYPE=Release
                    RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(failed)
      file(REMOVE ${tool_dir}/CMakeCache.txt)
      message(FATAL_ERROR "Cannot configure the publisher key check:\n${output}")
    endif()
  endif()
  execute_process(COMMAND ${host_env} ${CMAKE_COMMAND} --build ${tool_dir}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "Cannot build the publisher key check:\n${output}")
  endif()
  string(REPLACE " " ";" keys "${list}")
  execute_process(COMMAND ${tool_dir}/publisher-key-check ${keys}
                  RESULT_VARIABLE failed ERROR_VARIABLE fault ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "UPDATER_PUBLISHER_KEY: ${fault}. Give the one-line text of a kelvor-sign NAME.pub, "
                        "or several such texts separated by single spaces; an updater built with it "
                        "would refuse every package that key signed.")
  endif()
endfunction()

# The key list from UPDATER_PUBLISHER_KEY_FILE: its keys separated by any blanks or line breaks
# (NAME.pub files put together, `cat old.pub new.pub`), lines starting with "#" left out.
function(updater_read_publisher_key_file file out)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "UPDATER_PUBLISHER_KEY_FILE: \"${file}\" is not a file")
  endif()
  file(STRINGS "${file}" lines)
  set(keys "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#")
      continue()
    endif()
    string(REGEX MATCHALL "[^ \t\r]+" words "${line}")
    list(APPEND keys ${words})
  endforeach()
  if(keys STREQUAL "")
    message(FATAL_ERROR "UPDATER_PUBLISHER_KEY_FILE: \"${file}\" holds no key")
  endif()
  list(JOIN keys " " list)
  set(${out} "${list}" PARENT_SCOPE)
endfunction()
