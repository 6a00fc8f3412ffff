# Run by CPack after it has staged the files, before it packs them: every file
# and folder gets the commit's date (or SOURCE_DATE_EPOCH), not the build's.
set(_date $ENV{SOURCE_DATE_EPOCH})
if(_date STREQUAL "")
  set(_date ${CPACK_ARTIKELEN_INLEZEN_SOURCE_DATE})
endif()
file(GLOB_RECURSE _files LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
execute_process(COMMAND touch --no-dereference --date=@${_date} ${CPACK_TEMPORARY_DIRECTORY}
  ${_files} COMMAND_ERROR_IS_FATAL ANY)
