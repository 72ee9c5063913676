# UPDATER_FUZZ=ON: every target is instrumented for libFuzzer's coverage feedback and checked by
# AddressSanitizer and UndefinedBehaviorSanitizer; the fuzz targets add libFuzzer's main.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "UPDATER_FUZZ needs clang: configure with CC=clang-14 CXX=clang++-14")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)

function(updater_fuzzer name)
  add_executable(${name} ${name}.cpp ${ARGN})
  target_link_libraries(${name} PRIVATE update_engine)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  updater_warnings(${name})
endfunction()
