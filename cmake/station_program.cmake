# The checks and conversions of a station program's build inputs, shared by the program targets
# (app/CMakeLists.txt) and by the tests that prove each check stops the build
# (app/tests/build_inputs/).

# station_cxx_string(OUT VALUE): VALUE as the body of a C++ string literal.
function(station_cxx_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# station_mail_account_file(OUT GIVEN DEFAULT TEST_ACCOUNT)
#
# The mail account file a program is built with, in OUT; OUT_IS_TEST is ON when it is the test account.
# GIVEN is the file the build was told to use (STATION_MAIL_ACCOUNT_FILE or a program's own): it must
# exist, or the configure stops. Without one, DEFAULT (the maker's file in the tree) is used when it
# exists, and otherwise TEST_ACCOUNT, whose reports reach no one: a warning says so.
function(station_mail_account_file out given default test_account)
  set(${out}_IS_TEST OFF PARENT_SCOPE)
  if(NOT given STREQUAL "")
    if(NOT EXISTS "${given}")
      message(NOTICE "${given}: the mail account file the build was told to use does not exist")
      message(FATAL_ERROR "No mail account file at ${given}. Give an existing file, or leave "
                          "STATION_MAIL_ACCOUNT_FILE empty (-DSTATION_MAIL_ACCOUNT_FILE=) to use ${default} "
                          "when it is there and the test account otherwise.")
    endif()
    set(${out} "${given}" PARENT_SCOPE)
  elseif(EXISTS "${default}")
    set(${out} "${default}" PARENT_SCOPE)
  else()
    set(${out} "${test_account}" PARENT_SCOPE)
    set(${out}_IS_TEST ON PARENT_SCOPE)
    get_property(said GLOBAL PROPERTY STATION_SAID_TEST_ACCOUNT)
    if(NOT said)
      message(WARNING "No mail account file was given and there is none at ${default}: the report mail "
                      "goes to the test account of ${test_account}, which reaches no one. Do not ship "
                      "this build.")
      set_property(GLOBAL PROPERTY STATION_SAID_TEST_ACCOUNT ON)
    endif()
  endif()
endfunction()

# station_read_mail_account(FILE PREFIX)
#
# Reads a mail account file: one KEY=value per line, nothing around the "=", the value running to the
# line's end; empty lines and lines starting with "#" are skipped. RELAY_HOST, RELAY_PORT, SENDER,
# RECIPIENT and PASSWORD are required and must not be empty; CA_FILE (a PEM file trusted in place of
# the system's CA certificates, built into the program) may be left out. Sets PREFIX_RELAY_HOST and the
# others in the caller's scope: PREFIX_RELAY_PORT as a decimal number without leading zeros,
# PREFIX_CA_FILE as an absolute path (a relative one is taken relative to the account file's folder).
# Any fault stops the configure with the file and line.
# A fault of the account file, on one line as a compiler writes it (CMake's own errors are wrapped).
macro(_station_account_fault text)
  message(NOTICE "${text}")
  message(FATAL_ERROR "The mail account file ${file} cannot be used (see above).")
endmacro()

function(station_read_mail_account file prefix)
  set(required RELAY_HOST RELAY_PORT SENDER RECIPIENT PASSWORD)
  set(known ${required} CA_FILE)
  if(NOT EXISTS "${file}")
    _station_account_fault("${file}: the mail account file does not exist")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(READ "${file}" text)
  foreach(key IN LISTS known)
    unset(value_${key})
    unset(seen_${key})
  endforeach()
  set(number 0)
  while(NOT text STREQUAL "")
    math(EXPR number "${number} + 1")
    string(FIND "${text}" "\n" lf)
    if(lf EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${lf} line)
      math(EXPR rest "${lf} + 1")
      string(SUBSTRING "${text}" ${rest} -1 text)
    endif()
    string(REGEX REPLACE "\r$" "" line "${line}")
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(FIND "${line}" "=" eq)
    if(eq LESS 1)
      _station_account_fault("${file}:${number}: expected KEY=value")
    endif()
    string(SUBSTRING "${line}" 0 ${eq} key)
    math(EXPR after "${eq} + 1")
    string(SUBSTRING "${line}" ${after} -1 value)
    if(NOT key IN_LIST known)
      list(JOIN known ", " names)
      _station_account_fault("${file}:${number}: unknown key ${key} (the keys are ${names})")
    endif()
    if(DEFINED seen_${key})
      _station_account_fault("${file}:${number}: ${key} is given again (first on line ${seen_${key}})")
    endif()
    set(seen_${key} ${number})
    set(value_${key} "${value}")
  endwhile()
  foreach(key IN LISTS required)
    if(NOT DEFINED seen_${key})
      _station_account_fault("${file}: ${key} is missing")
    endif()
    if(value_${key} STREQUAL "")
      _station_account_fault("${file}:${seen_${key}}: ${key} is empty")
    endif()
  endforeach()
  # A decimal number whatever its leading zeros: written into the program as it stands, 0465 would be
  # read as an octal literal.
  string(REGEX REPLACE "^0+([0-9])" "\\1" value_RELAY_PORT "${value_RELAY_PORT}")
  string(LENGTH "${value_RELAY_PORT}" digits)
  if(NOT value_RELAY_PORT MATCHES "^[0-9]+$" OR digits GREATER 5 OR value_RELAY_PORT LESS 1
     OR value_RELAY_PORT GREATER 65535)
    _station_account_fault("${file}:${seen_RELAY_PORT}: RELAY_PORT must be a decimal port number from 1 to 65535")
  endif()
  if(value_PASSWORD MATCHES "[ \t]$")
    message(WARNING "${file}:${seen_PASSWORD}: PASSWORD ends in blanks; they are kept as part of the "
                    "password.")
  endif()
  if(DEFINED value_CA_FILE AND NOT value_CA_FILE STREQUAL "")
    get_filename_component(account_dir "${file}" DIRECTORY)
    cmake_path(ABSOLUTE_PATH value_CA_FILE BASE_DIRECTORY "${account_dir}" NORMALIZE)
    if(NOT EXISTS "${value_CA_FILE}" OR IS_DIRECTORY "${value_CA_FILE}")
      _station_account_fault("${file}:${seen_CA_FILE}: CA_FILE ${value_CA_FILE} does not exist")
    endif()
  endif()
  foreach(key IN LISTS known)
    set(${prefix}_${key} "${value_${key}}" PARENT_SCOPE)
  endforeach()
endfunction()

# station_check_data(NAME TARGET text CUSTOMER text TABLE file IMAGE file [CA_FILE file]
#                    [MANUAL_EUI] [STARTUP_MAY_STOP])
#
# A target NAME that runs check_station_data on the program's target, customer, credential table,
# firmware image and mail CA whenever one of them changes; the program depends on it, so a fault stops
# the build before anything is built in. The checker is the executable target check_station_data.
# MANUAL_EUI: the program is built with the typed device EUI input (STATION_RFID_MODE off), so every
# line must also be found by its device EUI. STARTUP_MAY_STOP lets a target through that start-up
# refuses.
function(station_check_data name)
  cmake_parse_arguments(CHECK "MANUAL_EUI;STARTUP_MAY_STOP" "TARGET;CUSTOMER;TABLE;IMAGE;CA_FILE" "" ${ARGN})
  set(options)
  set(inputs "${CHECK_TABLE}" "${CHECK_IMAGE}")
  if(CHECK_STARTUP_MAY_STOP)
    list(APPEND options --startup-may-stop)
  endif()
  if(CHECK_MANUAL_EUI)
    list(APPEND options --manual-eui)
  endif()
  if(NOT "${CHECK_CA_FILE}" STREQUAL "")
    list(APPEND options --ca-file "${CHECK_CA_FILE}")
    list(APPEND inputs "${CHECK_CA_FILE}")
  endif()
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${name}.checked")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND check_station_data ${options} "${CHECK_TARGET}" "${CHECK_CUSTOMER}" "${CHECK_TABLE}"
            "${CHECK_IMAGE}" "${stamp}"
    DEPENDS check_station_data ${inputs}
    COMMENT "Checking the target, customer, credential table, firmware image and mail CA of ${name}"
    VERBATIM)
  add_custom_target(${name} DEPENDS "${stamp}")
endfunction()
