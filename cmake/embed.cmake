# embed_file(TARGET target INPUT file NAMESPACE ns NAME name [DIRECTORY dir])
#
# Builds `file` into `target` as `std::span<const std::uint8_t> ns::name()`, declared in the generated
# header <embedded/name.hpp>. The bytes are written into a generated source file at build time, so the
# program reads nothing from disk at run time. The files go to `dir` (default: embedded/ in the current
# binary directory), so that targets of one directory can each embed a file of the same name.
#
# The file is embedded again whenever its content changes, whatever its time stamp (see
# content_stamp). The bytes are written by embed_bytes, a program of this build that streams them;
# where it cannot run (a cross build), by embed_script.cmake, which reads the file in pieces.
include_guard(GLOBAL)

set(_EMBED_DIR "${CMAKE_CURRENT_LIST_DIR}")
if(NOT TARGET embed_bytes AND NOT CMAKE_CROSSCOMPILING AND NOT CMAKE_SCRIPT_MODE_FILE)
  add_executable(embed_bytes "${_EMBED_DIR}/embed_bytes.cpp")
endif()

# built_by_this_build(OUT FILE): OUT is ON when FILE is one that the build makes (a custom command's
# output, which another directory cannot see as such), that is, one in the build tree.
function(built_by_this_build out file)
  get_source_file_property(generated "${file}" GENERATED)
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${file}" NORMALIZE in_build_tree)
  if(generated OR in_build_tree)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# content_stamp(OUT_STAMP OUT_TARGET FILE)
#
# A file whose time stamp follows FILE's content: a command that depends on the stamp (returned in
# OUT_STAMP) runs again when FILE's bytes change, also when FILE was replaced by a copy with an older
# time stamp (a backup put back with `cp -p`, `rsync -a`, `tar` or `unzip`), which a dependency on FILE
# alone would miss. OUT_TARGET is a target that hashes FILE at every build and rewrites the stamp only
# when the hash changed; the target of the command must depend on it (add_dependencies). There is one
# of each per file in the build, whoever asks, so a file that several programs check and embed is read
# once a build. A FILE that the build makes itself needs none, and might not be there yet when the hash
# would run: both are then empty.
function(content_stamp stamp_out target_out file)
  built_by_this_build(built "${file}")
  if(built)
    set(${stamp_out} "" PARENT_SCOPE)
    set(${target_out} "" PARENT_SCOPE)
    return()
  endif()
  cmake_path(ABSOLUTE_PATH file NORMALIZE OUTPUT_VARIABLE path)
  string(SHA1 key "${path}")
  string(SUBSTRING "${key}" 0 16 key)
  set(target "content_stamp_${key}")
  set(stamp "${CMAKE_BINARY_DIR}/content_stamps/${key}.sha256")
  if(NOT TARGET ${target})
    add_custom_target(${target}
      COMMAND "${CMAKE_COMMAND}" "-DINPUT=${path}" "-DSTAMP=${stamp}" -P "${_EMBED_DIR}/content_stamp.cmake"
      BYPRODUCTS "${stamp}"
      VERBATIM)
  endif()
  set(${stamp_out} "${stamp}" PARENT_SCOPE)
  set(${target_out} "${target}" PARENT_SCOPE)
endfunction()

# embed_file_sources(HEADER SOURCE HASHING INPUT file NAMESPACE ns NAME name DIRECTORY dir)
#
# The commands of embed_file without a target to build them: the generated header and source are
# returned in HEADER and SOURCE; the target that builds them must depend on HASHING (see content_stamp)
# when it is not empty.
function(embed_file_sources header_out source_out hashing_out)
  cmake_parse_arguments(EMBED "" "INPUT;NAMESPACE;NAME;DIRECTORY" "" ${ARGN})
  set(header "${EMBED_DIRECTORY}/embedded/${EMBED_NAME}.hpp")
  set(source "${EMBED_DIRECTORY}/${EMBED_NAME}.cpp")
  content_stamp(content hashing "${EMBED_INPUT}")
  if(TARGET embed_bytes)
    set(command embed_bytes "${EMBED_INPUT}" "${header}" "${source}" "${EMBED_NAMESPACE}" "${EMBED_NAME}")
    set(tool embed_bytes)
  else()
    set(command "${CMAKE_COMMAND}" "-DINPUT=${EMBED_INPUT}" "-DHEADER=${header}" "-DSOURCE=${source}"
                "-DNAMESPACE=${EMBED_NAMESPACE}" "-DNAME=${EMBED_NAME}" -P "${_EMBED_DIR}/embed_script.cmake")
    set(tool "${_EMBED_DIR}/embed_script.cmake")
  endif()
  add_custom_command(
    OUTPUT "${header}" "${source}"
    COMMAND ${command}
    DEPENDS "${EMBED_INPUT}" "${content}" ${tool}
    COMMENT "Embedding ${EMBED_INPUT} as ${EMBED_NAMESPACE}::${EMBED_NAME}"
    VERBATIM)
  set(${header_out} "${header}" PARENT_SCOPE)
  set(${source_out} "${source}" PARENT_SCOPE)
  set(${hashing_out} "${hashing}" PARENT_SCOPE)
endfunction()

function(embed_file)
  cmake_parse_arguments(EMBED "" "TARGET;INPUT;NAMESPACE;NAME;DIRECTORY" "" ${ARGN})
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  if(EMBED_DIRECTORY)
    set(out_dir "${EMBED_DIRECTORY}")
  endif()
  embed_file_sources(header source hashing INPUT "${EMBED_INPUT}" NAMESPACE "${EMBED_NAMESPACE}"
                     NAME "${EMBED_NAME}" DIRECTORY "${out_dir}")
  target_sources(${EMBED_TARGET} PRIVATE "${source}" "${header}")
  if(hashing)
    add_dependencies(${EMBED_TARGET} ${hashing})
  endif()
  target_include_directories(${EMBED_TARGET} PUBLIC "${out_dir}")
endfunction()
