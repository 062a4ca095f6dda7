# Deployment settings of the updater, compiled into zelk_updates: the update
# server's host and port and the public half of the release signing key (a
# 411-byte BCRYPT_RSAPUBLIC_BLOB; tools/sign-release --key-blob makes one from
# a PEM key). The private key never belongs in the repository.
set(ZELK_UPDATE_HOST "updates.zelk.invalid" CACHE STRING "Host name of the update server")
set(ZELK_UPDATE_PORT "443" CACHE STRING "HTTPS port of the update server")
set(ZELK_UPDATE_PUBLIC_KEY "${PROJECT_SOURCE_DIR}/resources/update-public-key.blob"
    CACHE FILEPATH "Release public key as a 411-byte BCRYPT_RSAPUBLIC_BLOB")

# Writes the source file that defines deploymentHost, deploymentPort and
# builtInPublicKey for host, port and key into out.
function(zelk_update_deployment_source out host port key)
  if(NOT host MATCHES "^[A-Za-z0-9.-]+$")
    message(FATAL_ERROR "The update host must be a plain host name: ${host}")
  endif()
  if(NOT port MATCHES "^[1-9][0-9]*$" OR port GREATER 65535)
    message(FATAL_ERROR "The update port must be 1 ... 65535: ${port}")
  endif()
  file(READ "${key}" zelk_key_hex HEX)
  string(LENGTH "${zelk_key_hex}" zelk_key_digits)
  if(NOT zelk_key_digits EQUAL 822)
    message(FATAL_ERROR "The update public key must be a 411-byte blob: ${key}")
  endif()
  set(ZELK_UPDATE_HOST "${host}")
  set(ZELK_UPDATE_PORT "${port}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," ZELK_UPDATE_KEY_BYTES "${zelk_key_hex}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${key}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/update_deployment.cpp.in ${out} @ONLY)
endfunction()

zelk_update_deployment_source(${PROJECT_BINARY_DIR}/generated/update_deployment.cpp
                              "${ZELK_UPDATE_HOST}" "${ZELK_UPDATE_PORT}" "${ZELK_UPDATE_PUBLIC_KEY}")
target_sources(zelk_updates PRIVATE ${PROJECT_BINARY_DIR}/generated/update_deployment.cpp)
