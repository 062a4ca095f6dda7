# Deployment settings of the updater, compiled into zelk_core: the update
# server's host and the public half of the release signing key (a 411-byte
# BCRYPT_RSAPUBLIC_BLOB; tools/sign-release --key-blob makes one from a PEM
# key). The private key never belongs in the repository.
set(ZELK_UPDATE_HOST "updates.zelk.invalid" CACHE STRING "Host name of the update server")
set(ZELK_UPDATE_PUBLIC_KEY "${PROJECT_SOURCE_DIR}/resources/update-public-key.blob"
    CACHE FILEPATH "Release public key as a 411-byte BCRYPT_RSAPUBLIC_BLOB")

if(NOT ZELK_UPDATE_HOST MATCHES "^[A-Za-z0-9.-]+$")
  message(FATAL_ERROR "ZELK_UPDATE_HOST must be a plain host name: ${ZELK_UPDATE_HOST}")
endif()
file(READ "${ZELK_UPDATE_PUBLIC_KEY}" zelk_key_hex HEX)
string(LENGTH "${zelk_key_hex}" zelk_key_digits)
if(NOT zelk_key_digits EQUAL 822)
  message(FATAL_ERROR "ZELK_UPDATE_PUBLIC_KEY must be a 411-byte blob: ${ZELK_UPDATE_PUBLIC_KEY}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," ZELK_UPDATE_KEY_BYTES "${zelk_key_hex}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ZELK_UPDATE_PUBLIC_KEY}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/update_deployment.cpp.in
               ${PROJECT_BINARY_DIR}/generated/update_deployment.cpp @ONLY)
target_sources(zelk_core PRIVATE ${PROJECT_BINARY_DIR}/generated/update_deployment.cpp)
