# Collects the .cpp files of the given folders and their sub-folders for one
# platform: portable files (no platform suffix) plus those ending in
# _<platform>.cpp. Entry points (main*.cpp) are left to their executables.
function(zelk_collect_sources out platform)
  set(result)
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE candidates CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    foreach(file IN LISTS candidates)
      get_filename_component(name ${file} NAME_WE)
      if(name MATCHES "^main")
        continue()
      endif()
      if(name MATCHES "_(win32|linux)(_test)?$")
        if(NOT name MATCHES "_${platform}(_test)?$")
          continue()
        endif()
      endif()
      list(APPEND result ${file})
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The Linux files that use the large system libraries (X11, PulseAudio,
# libjpeg-turbo, FFmpeg's libraries, OpenSSL, libcurl), directly or through one
# of our own _linux.h headers. zelk-cli keeps them in a module of their own
# and loads it only for the commands that record, export or update, so that
# the light commands start without mapping those libraries.
set(ZELK_PLATFORM_MODULE_INCLUDES "^#include <(X11/|pulse/|turbojpeg|libav|libsw|openssl/|curl/)")

function(zelk_uses_platform_libraries out file)
  # Portable files never include a platform header.
  if(NOT file MATCHES "_linux\\.cpp$")
    set(${out} FALSE PARENT_SCOPE)
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} includes REGEX "^#include ")
  foreach(line IN LISTS includes)
    if(line MATCHES "${ZELK_PLATFORM_MODULE_INCLUDES}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(line MATCHES "^#include \"([a-z0-9_/]+_linux\\.h)\"" AND EXISTS ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1})
      set(header ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
      file(STRINGS ${header} inner REGEX "${ZELK_PLATFORM_MODULE_INCLUDES}")
      if(inner)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Splits the files into those of the platform module and the rest.
function(zelk_split_platform_module module_out rest_out)
  set(module)
  set(rest)
  foreach(file IN LISTS ARGN)
    zelk_uses_platform_libraries(heavy ${file})
    if(heavy)
      list(APPEND module ${file})
    else()
      list(APPEND rest ${file})
    endif()
  endforeach()
  set(${module_out} ${module} PARENT_SCOPE)
  set(${rest_out} ${rest} PARENT_SCOPE)
endfunction()

# Every top folder of the product is a library of its own that names the
# folders it may include ("USES"); an include of any other folder fails the
# build (cmake/check_includes.cmake runs whenever one of its files changes).
# The folders form layers: a folder uses only folders declared before it.
#
# Windows: one static library per folder. Linux: the folder's light code is a
# static library; the code on the large system libraries goes into the
# platform module's object library (zelk_platform_code, see
# zelk_split_platform_module), which the tests link as well.
function(zelk_folder_library folder)
  cmake_parse_arguments(arg "" "" "USES" ${ARGN})
  foreach(used IN LISTS arg_USES)
    if(NOT TARGET zelk_${used})
      message(FATAL_ERROR "${folder} uses ${used}, which is not declared before it")
    endif()
  endforeach()
  zelk_collect_sources(sources ${ZELK_PLATFORM} ${folder})
  set(target zelk_${folder})
  if(WIN32)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${ZELK_PLATFORM_LIBS})
  else()
    zelk_split_platform_module(module light ${sources})
    add_library(${target} STATIC ${light})
    target_link_libraries(${target} PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
    set_property(GLOBAL APPEND PROPERTY ZELK_PLATFORM_MODULE_SOURCES ${module})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${ZELK_GENERATED_DIR})
  foreach(used IN LISTS arg_USES)
    target_link_libraries(${target} PUBLIC zelk_${used})
  endforeach()
  zelk_check_folder_includes(${folder} ${target} ${arg_USES})
  set_property(GLOBAL APPEND PROPERTY ZELK_FOLDER_LIBRARIES ${target})
endfunction()

# Makes `target` depend on a check that every file of `folder` includes only
# its own folder and the given ones.
function(zelk_check_folder_includes folder target)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp
       ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  set(stamp ${PROJECT_BINARY_DIR}/include-checks/${folder}.stamp)
  string(REPLACE ";" "," allowed "${folder};${ARGN}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DALLOWED=${allowed}
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the includes of ${folder}/"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
