# How the tree's layers are built: which sources a folder contributes to this build, and which
# folders a target may include from.

# One naming rule picks a file's backend: *_win32.* builds only for Windows; *_posix.* (system
# calls), *_curl.* (the libcurl transport) and *_libdeflate.* (the whole-entry inflater) build only
# for the Linux build.
function(updater_platform_sources out)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARGN})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_(posix|curl|libdeflate)(_test)?\\.[a-z]+$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32(_test)?\\.[a-z]+$")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# A target sees its own layer's folder and, through what it links, the layers below it; nothing
# else. Each target's include folder holds a link named after its layer (update/, display/, ...)
# so sources keep writing "update/run/update_run.h", and an engine file that includes
# "display/..." or "ui/..." fails to compile instead of quietly turning the layers upside down.
function(updater_layer_includes target)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${root})
  foreach(layer ${ARGN})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${layer} ${root}/${layer} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
