# tarvex_generate(TARGET <tgt> | OUT_VAR <var>
#                 DEFINITIONS <file>...
#                 [REGISTRY <dir>] [OUTPUT_DIR <dir>] [DEPENDS <file>...]
#                 [LINT] [LINT_WARNINGS_OK])
#
# Adds one custom command per definition file that runs tarvex and outputs
# <name>.h and <name>.c in OUTPUT_DIR (default: the current binary directory),
# where <name> is the file name up to its first dot. tarvex's trace goes to
# <name>.trace beside them and shows in the build log only when the run
# fails. With TARGET the source is added to the target and OUTPUT_DIR to its
# include directories; with OUT_VAR the paths of all outputs are returned.
# In a project without the C language the sources are compiled as C++.
# REGISTRY defaults to tarvex's own default, /etc. With LINT, tarvex-lint
# checks each definition file and the registry first, and an error or a
# warning stops the build; LINT_WARNINGS_OK lets warnings through. Set
# TARVEX_EXECUTABLE and TARVEX_LINT_EXECUTABLE to run other builds of the
# tools (the host's when cross compiling).

# Run as a script (cmake -P), this file is the build step itself: tarvex in
# the output directory, its trace kept out of the build log unless it fails.
if(DEFINED TARVEX_STEP_TOOL)
  set(trace_file "${TARVEX_STEP_DIR}/${TARVEX_STEP_NAME}.trace")
  execute_process(COMMAND "${TARVEX_STEP_TOOL}" "-R${TARVEX_STEP_REGISTRY}" "${TARVEX_STEP_NAME}"
                  WORKING_DIRECTORY "${TARVEX_STEP_DIR}"
                  ERROR_FILE "${trace_file}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(READ "${trace_file}" trace)
    string(REGEX REPLACE "\n$" "" trace "${trace}")
    message(NOTICE "${trace}")
    message(FATAL_ERROR "tarvex failed on ${TARVEX_STEP_SOURCE} (status ${status}); "
                        "the trace above is also in ${trace_file}")
  endif()
  return()
endif()

set(TARVEX_EXECUTABLE "" CACHE FILEPATH
    "tarvex to run instead of the tarvex::tarvex target")
set(TARVEX_LINT_EXECUTABLE "" CACHE FILEPATH
    "tarvex-lint to run instead of the tarvex::lint target")

function(tarvex_generate)
  cmake_parse_arguments(PARSE_ARGV 0 arg "LINT;LINT_WARNINGS_OK"
                        "TARGET;OUT_VAR;REGISTRY;OUTPUT_DIR" "DEFINITIONS;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvex_generate: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "tarvex_generate: no value for ${arg_KEYWORDS_MISSING_VALUES}")
  endif()
  if((arg_TARGET AND arg_OUT_VAR) OR (NOT arg_TARGET AND NOT arg_OUT_VAR))
    message(FATAL_ERROR "tarvex_generate: give either TARGET or OUT_VAR")
  endif()
  if(NOT arg_DEFINITIONS)
    message(FATAL_ERROR "tarvex_generate: DEFINITIONS is required")
  endif()

  if(TARVEX_EXECUTABLE)
    set(tool "${TARVEX_EXECUTABLE}")
  else()
    set(tool tarvex::tarvex)
  endif()
  set(tool_run "${tool}")
  if(NOT TARVEX_EXECUTABLE)
    set(tool_run "$<TARGET_FILE:tarvex::tarvex>")
  endif()
  set(lint "")
  if(arg_LINT OR arg_LINT_WARNINGS_OK)
    if(TARVEX_LINT_EXECUTABLE)
      set(lint "${TARVEX_LINT_EXECUTABLE}")
    else()
      set(lint tarvex::lint)
    endif()
  endif()
  set(werror --werror)
  if(arg_LINT_WARNINGS_OK)
    set(werror "")
  endif()
  set(registry /etc)
  if(arg_REGISTRY)
    get_filename_component(registry "${arg_REGISTRY}" ABSOLUTE)
  endif()
  # A registry file that does not exist yet cannot be a dependency; tarvex
  # reads the local one only when the main one lacks the name.
  set(registry_files "")
  foreach(file tarvex_t tarvex_t.loc)
    if(EXISTS "${registry}/${file}")
      list(APPEND registry_files "${registry}/${file}")
    endif()
  endforeach()
  if(NOT EXISTS "${registry}/tarvex_t")
    message(WARNING "tarvex_generate: the registry ${registry} has no tarvex_t, "
                    "so every tarvex run fails until it exists (set REGISTRY)")
  endif()
  set(outdir "${CMAKE_CURRENT_BINARY_DIR}")
  if(arg_OUTPUT_DIR)
    get_filename_component(outdir "${arg_OUTPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  file(MAKE_DIRECTORY "${outdir}")

  set(outputs "")
  set(sources "")
  foreach(def IN LISTS arg_DEFINITIONS)
    get_filename_component(def "${def}" ABSOLUTE)
    # A misspelt keyword after DEFINITIONS lands here as a file name.
    if(NOT EXISTS "${def}")
      message(FATAL_ERROR "tarvex_generate: no definition file ${def}")
    endif()
    # tarvex names its outputs after everything before the first dot of its
    # argument, so it runs in the output directory on a copy named
    # <name>.err, whatever dots the source path holds.
    get_filename_component(name "${def}" NAME_WE)
    # Two steps that write one file would overwrite each other, in whichever
    # order the build runs them.
    get_property(owner GLOBAL PROPERTY "tarvex_output ${outdir}/${name}")
    if(owner)
      message(FATAL_ERROR "tarvex_generate: ${owner} and ${def} would both write "
                          "${name}.h and ${name}.c in OUTPUT_DIR ${outdir}; give one "
                          "of them another OUTPUT_DIR")
    endif()
    set_property(GLOBAL PROPERTY "tarvex_output ${outdir}/${name}" "${def}")
    # The linter reads the source itself, so that its diagnostics name the
    # file an editor should open, and is told where tarvex runs on the copy.
    set(lint_command "")
    if(lint)
      set(lint_command COMMAND ${lint} -R "${registry}" -C "${outdir}" ${werror} "${def}")
    endif()
    add_custom_command(
      OUTPUT "${outdir}/${name}.h" "${outdir}/${name}.c"
      BYPRODUCTS "${outdir}/${name}.trace"
      ${lint_command}
      COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${def}" "${outdir}/${name}.err"
      COMMAND "${CMAKE_COMMAND}" "-DTARVEX_STEP_TOOL=${tool_run}" "-DTARVEX_STEP_REGISTRY=${registry}"
              "-DTARVEX_STEP_NAME=${name}" "-DTARVEX_STEP_DIR=${outdir}" "-DTARVEX_STEP_SOURCE=${def}"
              -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
      DEPENDS "${def}" ${registry_files} ${arg_DEPENDS} ${tool} ${lint}
      WORKING_DIRECTORY "${outdir}"
      COMMENT "Generating error facility ${name}.h and ${name}.c"
      VERBATIM)
    list(APPEND outputs "${outdir}/${name}.h" "${outdir}/${name}.c")
    list(APPEND sources "${outdir}/${name}.c")
  endforeach()

  # The generated header declares the init routine without extern "C", so
  # a C++-only project links only when the source has C++ linkage too.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    set_source_files_properties(${sources} PROPERTIES LANGUAGE CXX)
  endif()
  if(arg_TARGET)
    set_source_files_properties(${outputs} PROPERTIES GENERATED TRUE)
    target_sources(${arg_TARGET} PRIVATE ${outputs})
    target_include_directories(${arg_TARGET} PUBLIC "$<BUILD_INTERFACE:${outdir}>")
  else()
    set(${arg_OUT_VAR} ${outputs} PARENT_SCOPE)
  endif()
endfunction()
