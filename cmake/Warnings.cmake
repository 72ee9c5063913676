# Warnings as errors on the project's own targets (never on third-party code).
option(UPDATER_WERROR "Treat warnings in our own code as errors" ON)

function(updater_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                         -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast)
  if(UPDATER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
