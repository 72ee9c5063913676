# The program as a build with other publisher keys makes it, beside the tree's own: only
# update_steps.cpp reads the keys, so its keyed object stands in for the engine library's own (the
# linker then takes nothing of that member from the library). The tests build these to run the
# program as a product team's keyed build would.

# updater_add_keyed_program(TARGET KEYS LIBRARY...): KEYS as UPDATER_PUBLISHER_KEY takes them.
function(updater_add_keyed_program target keys)
  set(UPDATER_PUBLISHER_KEY "${keys}")
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/keyed/${target})
  configure_file(${PROJECT_SOURCE_DIR}/update/build_config.h.in ${generated}/update/build_config.h @ONLY)
  add_executable(${target} WIN32 ${PROJECT_SOURCE_DIR}/updater.cpp ${PROJECT_SOURCE_DIR}/update/run/update_steps.cpp)
  target_include_directories(${target} BEFORE PRIVATE ${generated})
  target_link_libraries(${target} PRIVATE ${ARGN})
  updater_warnings(${target})
endfunction()
