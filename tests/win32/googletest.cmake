# GoogleTest for the Windows build, built from the sources Debian ships in libgtest-dev.
# The win32 thread model's C++ runtime has no std::mutex: GoogleTest keeps its own Win32 locks,
# and the one helper it builds from std::mutex (Notification, for its own tests) comes from us.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_definitions(gtest PUBLIC GTEST_HAS_NOTIFICATION_=1)
target_compile_options(gtest PUBLIC -include ${CMAKE_CURRENT_LIST_DIR}/gtest_notification.h)
