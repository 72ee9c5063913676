# libgcrypt and the libgpg-error it needs, as the imported target Gcrypt::Gcrypt.
# Debian's libgcrypt20-dev on Linux; libgcrypt-mingw-w64-dev for the Windows build, linked statically
# (its static libgpg-error needs the Windows sockets library).
if(WIN32)
  find_library(GCRYPT_LIBRARY NAMES libgcrypt.a REQUIRED)
  find_library(GPG_ERROR_LIBRARY NAMES libgpg-error.a REQUIRED)
else()
  find_library(GCRYPT_LIBRARY NAMES gcrypt REQUIRED)
  find_library(GPG_ERROR_LIBRARY NAMES gpg-error REQUIRED)
endif()
find_path(GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)

add_library(Gcrypt::Gcrypt INTERFACE IMPORTED)
target_include_directories(Gcrypt::Gcrypt INTERFACE ${GCRYPT_INCLUDE_DIR})
target_link_libraries(Gcrypt::Gcrypt INTERFACE ${GCRYPT_LIBRARY} ${GPG_ERROR_LIBRARY})
if(WIN32)
  target_link_libraries(Gcrypt::Gcrypt INTERFACE ws2_32)
endif()
