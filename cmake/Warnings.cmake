# Warnings as errors on the project's own targets (never on third-party code).
# Off by default so a packager's compiler with new warnings still builds; the test command and CI
# turn it on.
option(UPDATER_WERROR "Treat warnings in our own code as errors" OFF)

function(updater_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                         -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast)
  if(UPDATER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
