# tarvex_generate(TARGET <tgt> | OUT_VAR <var>
#                 DEFINITIONS <file>...
#                 [REGISTRY <dir>] [OUTPUT_DIR <dir>] [DEPENDS <file>...]
#                 [LINT])
#
# Adds one custom command per definition file that runs tarvex and outputs
# <name>.h and <name>.c in OUTPUT_DIR (default: the current binary directory),
# where <name> is the file name up to its first dot. With TARGET the source is
# added to the target and OUTPUT_DIR to its include directories; with OUT_VAR
# the paths of all outputs are returned. In a project without the C language
# the sources are compiled as C++. REGISTRY defaults to tarvex's own
# default, /etc. With LINT, tarvex-lint checks each definition file and the
# registry first, and an error stops the build. Set TARVEX_EXECUTABLE and
# TARVEX_LINT_EXECUTABLE to run other builds of the tools (the host's when
# cross compiling).

set(TARVEX_EXECUTABLE "" CACHE FILEPATH
    "tarvex to run instead of the tarvex::tarvex target")
set(TARVEX_LINT_EXECUTABLE "" CACHE FILEPATH
    "tarvex-lint to run instead of the tarvex::lint target")

function(tarvex_generate)
  cmake_parse_arguments(PARSE_ARGV 0 arg "LINT"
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
  # The linter runs behind "cmake -E chdir", where CMake does not put the
  # target's path in for its name.
  set(lint "")
  if(arg_LINT)
    if(TARVEX_LINT_EXECUTABLE)
      set(lint "${TARVEX_LINT_EXECUTABLE}")
      set(lint_run "${TARVEX_LINT_EXECUTABLE}")
    else()
      set(lint tarvex::lint)
      set(lint_run "$<TARGET_FILE:tarvex::lint>")
    endif()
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
    if("${outdir}/${name}.h" IN_LIST outputs)
      message(FATAL_ERROR "tarvex_generate: two definition files named ${name} write to ${outdir}")
    endif()
    set(lint_command "")
    if(lint)
      # Run on the bare file name, so that the names it checks are built
      # from the base name tarvex will use, whatever dots the path holds.
      get_filename_component(def_dir "${def}" DIRECTORY)
      get_filename_component(def_file "${def}" NAME)
      set(lint_command COMMAND "${CMAKE_COMMAND}" -E chdir "${def_dir}"
                       "${lint_run}" -R "${registry}" "${def_file}")
    endif()
    add_custom_command(
      OUTPUT "${outdir}/${name}.h" "${outdir}/${name}.c"
      ${lint_command}
      COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${def}" "${outdir}/${name}.err"
      COMMAND ${tool} "-R${registry}" "${name}"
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
