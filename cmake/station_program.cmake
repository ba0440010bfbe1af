# The checks and conversions of a station program's build inputs, shared by the program targets
# (app/CMakeLists.txt) and by the tests that prove each check stops the build
# (app/tests/build_inputs/).
include(${CMAKE_CURRENT_LIST_DIR}/embed.cmake)

# station_cxx_string(OUT VALUE): VALUE as the body of a C++ string literal.
function(station_cxx_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# station_generated_string(OUT VALUE): VALUE as the body of a C++ string literal in a file that goes
# through file(GENERATE), which would otherwise evaluate a "$<" in it as an expression.
function(station_generated_string out value)
  station_cxx_string(value "${value}")
  string(REPLACE "$<" "$<1:$><" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# station_check_utf8(NAME VALUE): stops the configure when VALUE is not valid UTF-8, naming the build
# constant NAME and the first byte at fault. Checked on the bytes' hex text, which CMake's regular
# expressions read as plain ASCII.
function(station_check_utf8 name value)
  set(tail "[89ab][0-9a-f]")
  set(char "[0-7][0-9a-f]|(c[2-9a-f]|d[0-9a-f])${tail}|e0[ab][0-9a-f]${tail}|(e[1-9a-cef])${tail}${tail}")
  string(APPEND char "|ed[89][0-9a-f]${tail}|f0[9ab][0-9a-f]${tail}${tail}|f[1-3]${tail}${tail}${tail}")
  string(APPEND char "|f48[0-9a-f]${tail}${tail}")
  string(HEX "${value}" hex)
  if(NOT hex MATCHES "^(${char})*$")
    string(REGEX MATCH "^(${char})*" valid "${hex}")
    string(LENGTH "${valid}" at)
    math(EXPR at "${at} / 2 + 1")
    message(NOTICE "${name}: the text is not valid UTF-8 (byte ${at} of \"${value}\"); give it as UTF-8")
    message(FATAL_ERROR "${name} cannot be built in (see above).")
  endif()
endfunction()

# station_check_input_file(NAME PATH): stops the configure when the file the build constant NAME names
# is not there, unless the build makes it (see built_by_this_build): left to the build, a misspelt path
# would only end in the build tool's missing rule.
function(station_check_input_file name path)
  built_by_this_build(built "${path}")
  if(NOT EXISTS "${path}" AND NOT built)
    message(NOTICE "${name}: there is no file at ${path}")
    message(FATAL_ERROR "${name} names no file; give the path of an existing one.")
  endif()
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
# line's end; empty lines and lines starting with "#" are skipped; LF or CRLF line ends. RELAY_HOST,
# RELAY_PORT, SENDER, RECIPIENT and PASSWORD are required and must not be empty; CA_FILE (a PEM file
# trusted in place of the system's CA certificates, built into the program) may be left out.
# RELAY_HOST is a bare host name or address, SENDER and RECIPIENT one bare address each: the program
# puts the scheme and port around the host itself, its own display name before the sender, and sends
# to one recipient, so anything more is refused rather than left to fail silently at the relay. Sets
# PREFIX_RELAY_HOST and the others in the caller's scope: PREFIX_RELAY_PORT as a decimal number without
# leading zeros, PREFIX_CA_FILE as an absolute path (a relative one is taken relative to the account
# file's folder). Any fault stops the configure with the file and line.
# A fault of the account file, on one line as a compiler writes it (CMake's own errors are wrapped).
macro(_station_account_fault text)
  message(NOTICE "${text}")
  message(FATAL_ERROR "The mail account file ${file} cannot be used (see above).")
endmacro()

# What stands in VALUE of an address KEY (SENDER or RECIPIENT) when it is not one bare address, in
# OUT_WHAT; OUT_ADDRESS is the bare address to write instead when one can be seen in it, else empty.
function(_station_address_fault out_what out_address key value)
  set(address "")
  string(REGEX MATCHALL "[^] \t\"'<>(),;:[]+@[^] \t\"'<>(),;:[]+" found "${value}")
  list(LENGTH found count)
  if(count GREATER 0)
    list(GET found 0 address)
  endif()
  if(count GREATER 1 OR value MATCHES "[,;]")
    set(what "holds more than one address (\"${value}\"); the report goes to one")
    if(key STREQUAL "SENDER")
      set(what "holds more than one address (\"${value}\"); the report is sent from one")
    endif()
  elseif(value MATCHES "[<>]")
    set(what "holds a display name or angle brackets (\"${value}\"); the program writes the brackets")
    if(key STREQUAL "SENDER")
      string(APPEND what " and its own sender name")
    endif()
    string(APPEND what " itself")
  elseif(value MATCHES "[\"']")
    set(what "is in quotes (\"${value}\"); values are taken as they stand")
  elseif(value MATCHES "[ \t]")
    set(what "holds blanks (\"${value}\")")
  elseif(NOT value MATCHES "@")
    set(what "has no @ (\"${value}\")")
  else()
    set(what "is not a bare address local@domain (\"${value}\")")
  endif()
  set(${out_what} "${what}" PARENT_SCOPE)
  set(${out_address} "${address}" PARENT_SCOPE)
endfunction()

function(station_read_mail_account file prefix)
  set(required RELAY_HOST RELAY_PORT SENDER RECIPIENT PASSWORD)
  set(known ${required} CA_FILE)
  list(JOIN known ", " names)
  if(NOT EXISTS "${file}")
    _station_account_fault("${file}: the mail account file does not exist")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(READ "${file}" head LIMIT 3 HEX)
  if(head STREQUAL "efbbbf")
    _station_account_fault("${file}:1: the file starts with a byte-order mark; save it as UTF-8 without one "
                           "(or as plain ASCII)")
  endif()
  file(READ "${file}" text)
  # A CR that ends no CRLF pair: the file is one line to this reader, which would then say only that
  # every key after the first is missing.
  string(REGEX MATCH "^([^\r]|\r\n)*\r([^\n]|$)" before_cr "${text}")
  if(NOT before_cr STREQUAL "")
    string(REGEX REPLACE "[^\n]" "" lfs "${before_cr}")
    string(LENGTH "${lfs}" number)
    math(EXPR number "${number} + 1")
    _station_account_fault("${file}:${number}: the file has CR line ends (a CR without an LF after it); save it "
                           "with LF (or CRLF) line ends")
  endif()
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
      string(STRIP "${key}" stripped)
      if(stripped IN_LIST known)
        _station_account_fault("${file}:${number}: blanks around the key ${stripped}; write ${stripped}=value with "
                               "nothing around the key and the =")
      endif()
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

  # The relay: a host name, an IPv4 address, or an IPv6 address without brackets (the program adds
  # them in the URL). An underscore is let through: not a host name's, but resolvers take it.
  set(host "${value_RELAY_HOST}")
  set(label "[A-Za-z0-9_]([A-Za-z0-9_-]*[A-Za-z0-9_])?")
  if(NOT host MATCHES "^${label}(\\.${label})*\\.?$" AND NOT host MATCHES "^[0-9A-Fa-f]*:[0-9A-Fa-f.]*:[0-9A-Fa-f:.]*$")
    string(STRIP "${host}" bare)
    string(REGEX REPLACE "^[\"']+|[\"']+$" "" bare "${bare}")
    string(REGEX REPLACE "^[A-Za-z][A-Za-z0-9+.-]*://" "" bare "${bare}")
    string(REGEX REPLACE "^[^@/]*@" "" bare "${bare}")
    string(REGEX REPLACE "/.*$" "" bare "${bare}")
    string(REGEX REPLACE "^\\[(.*)\\].*$" "\\1" bare "${bare}")
    string(REGEX REPLACE "^([^:]*):[0-9]*$" "\\1" bare "${bare}")
    if(host MATCHES "^[ \t]|[ \t]$")
      set(what "has blanks around it")
    elseif(host MATCHES "[\"']")
      set(what "is in quotes; values are taken as they stand")
    elseif(host MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://")
      set(what "holds a scheme; the program always speaks SMTPS")
    elseif(host MATCHES "^[^:]*:[0-9]*$" OR host MATCHES "\\]:[0-9]*$")
      set(what "holds a port; the port goes in RELAY_PORT")
    elseif(host MATCHES "^\\[")
      set(what "is in brackets; an IPv6 address is written without them")
    else()
      set(what "is not a bare host name or address")
    endif()
    if(bare MATCHES "^${label}(\\.${label})*\\.?$" OR bare MATCHES "^[0-9A-Fa-f]*:[0-9A-Fa-f.]*:[0-9A-Fa-f:.]*$")
      set(instead "RELAY_HOST=${bare}")
    else()
      set(instead "a bare host name or address, such as RELAY_HOST=smtp.example.com")
    endif()
    _station_account_fault("${file}:${seen_RELAY_HOST}: RELAY_HOST ${what} (\"${host}\"); write ${instead}")
  endif()

  # A decimal number whatever its leading zeros: written into the program as it stands, 0465 would be
  # read as an octal literal.
  string(REGEX REPLACE "^0+([0-9])" "\\1" value_RELAY_PORT "${value_RELAY_PORT}")
  string(LENGTH "${value_RELAY_PORT}" digits)
  if(NOT value_RELAY_PORT MATCHES "^[0-9]+$" OR digits GREATER 5 OR value_RELAY_PORT LESS 1
     OR value_RELAY_PORT GREATER 65535)
    _station_account_fault("${file}:${seen_RELAY_PORT}: RELAY_PORT must be a decimal port number from 1 to 65535")
  endif()
  if(value_RELAY_PORT EQUAL 587 OR value_RELAY_PORT EQUAL 25)
    message(WARNING "${file}:${seen_RELAY_PORT}: RELAY_PORT is ${value_RELAY_PORT}, a port on which relays "
                    "usually start in plain text and offer STARTTLS. The station speaks TLS from the first byte "
                    "(SMTPS, usually port 465) and cannot send through a relay that does not do so on this port.")
  endif()

  # One mailbox each, as the envelope needs it: a dot-atom local part, "@", a domain name.
  set(atom "[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+")
  foreach(key SENDER RECIPIENT)
    if(NOT value_${key} MATCHES "^${atom}(\\.${atom})*@${label}(\\.${label})*$")
      _station_address_fault(what address ${key} "${value_${key}}")
      if(address STREQUAL "")
        set(instead "one bare address local@domain, such as ${key}=station@example.com")
      else()
        set(instead "${key}=${address}")
      endif()
      _station_account_fault("${file}:${seen_${key}}: ${key} ${what}; write ${instead}")
    endif()
  endforeach()

  # The password is taken as it stands; what looks like a slip is only pointed out.
  set(password "${value_PASSWORD}")
  if(password MATCHES "^[ \t]")
    message(WARNING "${file}:${seen_PASSWORD}: PASSWORD starts with blanks; they are kept as part of the "
                    "password.")
  endif()
  if(password MATCHES "[ \t]$")
    message(WARNING "${file}:${seen_PASSWORD}: PASSWORD ends in blanks; they are kept as part of the "
                    "password.")
  endif()
  if(password MATCHES "^[\"']|[\"']$")
    message(WARNING "${file}:${seen_PASSWORD}: PASSWORD starts or ends with a quote; quotes are kept as part "
                    "of the password, not taken away.")
  endif()
  if(password MATCHES "[ \t]#")
    message(WARNING "${file}:${seen_PASSWORD}: PASSWORD holds \" #\"; what follows is kept as part of the "
                    "password, since only lines that start with # are comments.")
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
# firmware image and mail CA whenever one of them changes (a file's content, whatever its time stamp);
# the program depends on it, so a fault stops the build before anything is built in. The checker is the
# executable target check_station_data. The customer's encoding and the files' presence are checked at
# once, when CMake configures.
# MANUAL_EUI: the program is built with the typed device EUI input (STATION_RFID_MODE off), so every
# line must also be found by its device EUI. STARTUP_MAY_STOP lets a target through that start-up
# refuses.
function(station_check_data name)
  cmake_parse_arguments(CHECK "MANUAL_EUI;STARTUP_MAY_STOP" "TARGET;CUSTOMER;TABLE;IMAGE;CA_FILE" "" ${ARGN})
  station_check_utf8(STATION_CUSTOMER "${CHECK_CUSTOMER}")
  station_check_input_file(STATION_CREDENTIAL_TABLE "${CHECK_TABLE}")
  station_check_input_file(STATION_FIRMWARE_IMAGE "${CHECK_IMAGE}")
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
  set(contents)
  set(hashing)
  foreach(input IN LISTS inputs)
    content_stamp(content hash "${input}")
    list(APPEND contents ${content})
    list(APPEND hashing ${hash})
  endforeach()
  # The texts and options checked, in a file rewritten only when they change: a build tool that does
  # not compare command lines then still runs the check again for a new target or customer.
  set(arguments "${CMAKE_CURRENT_BINARY_DIR}/${name}.arguments")
  set(checked "${CHECK_TARGET}\n${CHECK_CUSTOMER}\n${options}\n${inputs}\n")
  set(before "")
  if(EXISTS "${arguments}")
    file(READ "${arguments}" before)
  endif()
  if(NOT before STREQUAL checked)
    file(WRITE "${arguments}" "${checked}")
  endif()
  # A command's arguments are generator expressions too: the checker must see the texts as they stand.
  foreach(text TARGET CUSTOMER)
    string(REPLACE "$<" "$<1:$><" CHECK_${text} "${CHECK_${text}}")
  endforeach()
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND check_station_data ${options} "${CHECK_TARGET}" "${CHECK_CUSTOMER}" "${CHECK_TABLE}"
            "${CHECK_IMAGE}" "${stamp}"
    DEPENDS check_station_data ${inputs} ${contents} "${arguments}"
    COMMENT "Checking the target, customer, credential table, firmware image and mail CA of ${name}"
    VERBATIM)
  add_custom_target(${name} DEPENDS "${stamp}")
  if(hashing)
    add_dependencies(${name} ${hashing})
  endif()
endfunction()
