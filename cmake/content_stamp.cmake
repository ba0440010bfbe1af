# Run by content_stamp (cmake/embed.cmake) at every build: writes INPUT's hash to STAMP when it differs
# from the one there, so that STAMP's time stamp changes with INPUT's content and only then.
file(SHA256 "${INPUT}" hash)
if(EXISTS "${STAMP}")
  file(READ "${STAMP}" before)
  if(before STREQUAL hash)
    return()
  endif()
endif()
file(WRITE "${STAMP}" "${hash}")
