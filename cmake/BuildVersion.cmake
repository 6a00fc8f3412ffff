# The version of this build, the one place the program, the manual page and the
# package take it from: the project version, then the commit's number in the
# history and its hash, so each commit builds a version of its own that sorts
# after the ones before it. A tree with changes not committed gets ".dirty".
# Without git the project version alone.
#   ARTIKELEN_INLEZEN_BUILD_VERSION  e.g. 1.1.0+git206.3f2a1c9
#   ARTIKELEN_INLEZEN_SOURCE_DATE    the commit's time, seconds since 1970 (for
#                                    SOURCE_DATE_EPOCH), and _RFC2822 the same time
#                                    written as a Debian changelog wants it
find_package(Git QUIET)
set(ARTIKELEN_INLEZEN_BUILD_VERSION ${PROJECT_VERSION})
set(ARTIKELEN_INLEZEN_SOURCE_DATE "")
set(ARTIKELEN_INLEZEN_SOURCE_DATE_RFC2822 "")
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _count
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc1 ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%h%n%ct%n%cD --abbrev=7
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _head
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc2 ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} --no-optional-locks status --porcelain
    --untracked-files=no
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _changes
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc3 ERROR_QUIET)
  if(_rc1 EQUAL 0 AND _rc2 EQUAL 0 AND _rc3 EQUAL 0)
    string(REPLACE "\n" ";" _head "${_head}")
    list(GET _head 0 _hash)
    list(GET _head 1 ARTIKELEN_INLEZEN_SOURCE_DATE)
    list(GET _head 2 ARTIKELEN_INLEZEN_SOURCE_DATE_RFC2822)
    set(ARTIKELEN_INLEZEN_BUILD_VERSION "${PROJECT_VERSION}+git${_count}.${_hash}")
    if(NOT _changes STREQUAL "")
      string(APPEND ARTIKELEN_INLEZEN_BUILD_VERSION ".dirty")
    endif()
  endif()
  # A commit or a checkout changes the version: configure again then. Changes
  # not committed are seen only when configuring, as the package build does.
  execute_process(COMMAND ${GIT_EXECUTABLE} symbolic-ref -q HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _ref
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  foreach(_f HEAD ${_ref})
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path ${_f}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _path
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_path AND EXISTS ${_path})
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_path})
    endif()
  endforeach()
endif()
# Debian's upstream version allows letters, digits and . + ~ only (no hyphen
# without a revision).
string(REGEX REPLACE "[^A-Za-z0-9.+~]" "." ARTIKELEN_INLEZEN_BUILD_VERSION
  "${ARTIKELEN_INLEZEN_BUILD_VERSION}")
if(ARTIKELEN_INLEZEN_SOURCE_DATE STREQUAL "")
  string(TIMESTAMP ARTIKELEN_INLEZEN_SOURCE_DATE "%s" UTC)
  string(TIMESTAMP ARTIKELEN_INLEZEN_SOURCE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
message(STATUS "Build version ${ARTIKELEN_INLEZEN_BUILD_VERSION}")
