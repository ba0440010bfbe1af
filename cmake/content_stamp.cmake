# Run by content_stamp (cmake/embed.cmake) at every build: writes INPUT's hash to STAMP when it differs
# from the one there, so that STAMP's time stamp changes with INPUT's content and only then.
# A folder has no content to hash; its stamp lets the build go on to the check, which says what is wrong
# in the maker's terms.
if(IS_DIRECTORY "${INPUT}")
  set(hash "a folder")
else()
  file(SHA256 "${INPUT}" hash)
endif()
if(EXISTS "${STAMP}")
  file(READ "${STAMP}" before)
  if(before STREQUAL hash)
    return()
  endif()
endif()
file(WRITE "${STAMP}" "${hash}")
