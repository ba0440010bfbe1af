# One case of the build-input checks: configures the inputs project in a fresh directory and builds
# its check and embedding. Prints what both said; the test reads the expected message in it. With
# EXPECT_PASS the case must go through, otherwise it must stop in one of the two steps.
#
#   cmake -DPROJECT=... -DWORK=... -DGENERATOR=... -DSTATION_SOURCE_DIR=... -DCHECKER=... -DEMBEDDER=...
#         -DTARGET=... -DCUSTOMER=... -DTABLE=... -DIMAGE=... -DMAIL_ACCOUNT_FILE=...
#         -DDEFAULT_MAIL_ACCOUNT_FILE=... -DRFID_MODE=ON|OFF [-DEXPECT_PASS=ON]
#         [-DREPLACED=file -DFIRST=file -DREPLACEMENT=file -DEMBEDDED=name [-DRECONFIGURE=ON]]
#         -P run_case.cmake
#
# A rebuild: REPLACED, a file the inputs name, starts as a copy of FIRST; once that has built, it is
# replaced by REPLACEMENT with a time stamp older than the build's (as a backup put back with `cp -p`
# leaves it) and the build runs again, after a configure with RECONFIGURE (as scripts/build.sh does).
# The rebuild must then go through with REPLACEMENT embedded as EMBEDDED (the name of the embedded
# table, image or CA), the same as a fresh build of it, or (without EXPECT_PASS) stop.
file(REMOVE_RECURSE "${WORK}" "${WORK}-fresh")
if(DEFINED REPLACED)
  file(REMOVE "${REPLACED}")
  file(COPY_FILE "${FIRST}" "${REPLACED}")
endif()

set(configure_arguments
    "-DSTATION_SOURCE_DIR=${STATION_SOURCE_DIR}" "-DCHECKER=${CHECKER}" "-DEMBEDDER=${EMBEDDER}"
    "-DTARGET=${TARGET}" "-DCUSTOMER=${CUSTOMER}" "-DTABLE=${TABLE}" "-DIMAGE=${IMAGE}"
    "-DMAIL_ACCOUNT_FILE=${MAIL_ACCOUNT_FILE}" "-DDEFAULT_MAIL_ACCOUNT_FILE=${DEFAULT_MAIL_ACCOUNT_FILE}"
    "-DRFID_MODE=${RFID_MODE}")

# build(DIR CONFIGURE [QUIET]): configures DIR when CONFIGURE is set, then builds the check and the
# embedding; sets `passed` in the caller. Prints what they said unless QUIET, so that the case's
# expected message can only come from the build it is about.
function(build dir configure)
  set(configured 0)
  if(configure)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -S "${PROJECT}" -B "${dir}" -G "${GENERATOR}" ${configure_arguments}
      RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT ARGN)
      message("${out}${err}")
    endif()
  endif()
  set(built 1)
  if(configured EQUAL 0)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${dir}" --target inputs_check inputs_embedded
                    RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT ARGN)
      message("${out}${err}")
    endif()
  endif()
  if(configured EQUAL 0 AND built EQUAL 0)
    set(passed ON PARENT_SCOPE)
  else()
    set(passed OFF PARENT_SCOPE)
  endif()
endfunction()

build("${WORK}" ON)

if(DEFINED REPLACED)
  if(NOT passed)
    message(FATAL_ERROR "the first build, before the replacement, was refused")
  endif()
  set(embedded "${WORK}/embedded/${EMBEDDED}.cpp")
  file(READ "${embedded}" first_embedded)
  file(REMOVE "${REPLACED}")
  file(COPY_FILE "${REPLACEMENT}" "${REPLACED}")
  execute_process(COMMAND touch -d "2001-02-03 04:05:06" "${REPLACED}" COMMAND_ERROR_IS_FATAL ANY)
  message("-- ${REPLACED} replaced by ${REPLACEMENT}, dated 2001-02-03")
  build("${WORK}" "${RECONFIGURE}")
  if(passed AND EXPECT_PASS)
    file(READ "${embedded}" rebuilt)
    build("${WORK}-fresh" ON QUIET)
    if(NOT passed)
      message(FATAL_ERROR "a fresh build of ${REPLACEMENT} was refused")
    endif()
    file(READ "${WORK}-fresh/embedded/${EMBEDDED}.cpp" fresh)
    if(rebuilt STREQUAL first_embedded)
      message("the rebuild kept the first file's bytes")
    endif()
    if(NOT rebuilt STREQUAL fresh)
      set(passed OFF)
      message("the rebuild's embedded ${EMBEDDED} differs from a fresh build's")
    endif()
  endif()
endif()

if(EXISTS "${WORK}/texts.txt")
  file(READ "${WORK}/texts.txt" texts)
  message("${texts}")
endif()
if(EXPECT_PASS)
  if(NOT passed)
    message(FATAL_ERROR "the inputs were refused")
  endif()
elseif(passed)
  message(FATAL_ERROR "the build went through")
endif()
