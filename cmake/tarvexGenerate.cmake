# tarvex_generate(TARGET <tgt> | OUT_VAR <var>
#                 DEFINITIONS <file>...
#                 [REGISTRY <dir>] [OUTPUT_DIR <dir>] [DEPENDS <file>...]
#                 [NAMES] [PROTOTYPES] [LINT] [LINT_WARNINGS_OK]
#                 [LINT_BASELINE <file>])
#
# Adds one custom command per definition file that runs
# `tarvex -q -o OUTPUT_DIR -RREGISTRY /absolute/definition/path` and outputs
# <name>.h and <name>.c in OUTPUT_DIR (default: the current binary directory),
# where <name> is the file name up to its first dot. A successful run prints
# nothing; a failing one prints its whole trace and message, and the step's
# comment names the definition file. With TARGET the sources are compiled
# into the target, OUTPUT_DIR is on its include path and it links
# tarvex::errors (PUBLIC for a library, PRIVATE for an executable); with
# OUT_VAR the paths of all outputs are returned. NAMES runs tarvex -n: the
# sources also hold the macro names of their codes, for errfac_name() and
# errfac_code(). PROTOTYPES runs tarvex -p: the init routine is declared
# void <prefix>errinit(void), with C linkage for C++ code that includes the
# header. In a project without the C
# language the sources are compiled as C++. REGISTRY defaults to tarvex's own
# default, /etc.
#
# With LINT, tarvex-lint checks the definition files of every LINT call of
# the project together, in one build step (the target tarvex_lint) that runs
# before every generation step of those calls, so a facility defined in two
# files, or two files writing the same outputs, stop the build whichever
# calls name them. An error or a warning stops the build; LINT_WARNINGS_OK
# lets warnings through, for a registry none of whose LINT calls asks for
# more. LINT_BASELINE adds `--baseline <file>` to the lint runs of the call's
# registry: the JSON catalogue of the last release (tarvex-catalog
# --format=json), against which a code that moved, a name that went and the
# like stop the build; the calls of one registry give the same file or none.
# With CMake older than 3.19 (no cmake_language(DEFER)) each call's
# files are checked together, but not against other calls' files.
#
# Set TARVEX_EXECUTABLE and TARVEX_LINT_EXECUTABLE to run other builds of the
# tools. A cross build cannot run the programs of its target machine, whether
# built in the tree or found in its package: it runs these, or else the
# build machine's tarvex and tarvex-lint found on the PATH.

set(TARVEX_EXECUTABLE "" CACHE FILEPATH
    "tarvex to run instead of the tarvex::tarvex target")
set(TARVEX_LINT_EXECUTABLE "" CACHE FILEPATH
    "tarvex-lint to run instead of the tarvex::lint target")

# In `out`, what a build step runs for a program: `given`'s value when set,
# else `target` where there is one this machine can run, else `program`
# from the build machine's PATH (a cross build, or a build of the library
# alone).
function(_tarvex_program out given target program)
  if(${given})
    set(${out} "${${given}}" PARENT_SCOPE)
  elseif(TARGET ${target} AND NOT CMAKE_CROSSCOMPILING)
    set(${out} ${target} PARENT_SCOPE)
  else()
    find_program(_TARVEX_HOST_${program} ${program} NO_CMAKE_FIND_ROOT_PATH)
    if(NOT _TARVEX_HOST_${program})
      message(FATAL_ERROR "tarvex_generate: no ${program} that this machine can run: "
                          "set ${given} to one (the build machine's in a cross build)")
    endif()
    set(${out} "${_TARVEX_HOST_${program}}" PARENT_SCOPE)
  endif()
endfunction()

# A list item cannot hold a ';' (it would come apart into two arguments of
# the build step), and CMake takes a backslash in a path for a directory
# separator: either way tarvex would be given another path than the user's.
function(_tarvex_check_path what path)
  if(path MATCHES "[;\\]")
    message(FATAL_ERROR "tarvex_generate: the ${what} ${path} holds a ';' or a "
                        "backslash, which CMake cannot pass on as one path; "
                        "rename it")
  endif()
endfunction()

# The registry directory, absolute (default /etc), and those of its two files
# that exist, for a build step to depend on: a file that does not exist yet
# cannot be a dependency, and tarvex reads the local one only when the main
# one lacks the name.
function(_tarvex_registry dir_var files_var given)
  set(registry /etc)
  if(given)
    _tarvex_check_path(REGISTRY "${given}")
    get_filename_component(registry "${given}" ABSOLUTE)
  endif()
  _tarvex_check_path(REGISTRY "${registry}")
  set(files "")
  foreach(file tarvex_t tarvex_t.loc)
    if(EXISTS "${registry}/${file}")
      list(APPEND files "${registry}/${file}")
    endif()
  endforeach()
  set(${dir_var} "${registry}" PARENT_SCOPE)
  set(${files_var} "${files}" PARENT_SCOPE)
endfunction()

function(_tarvex_lint_tool out)
  _tarvex_program(tool TARVEX_LINT_EXECUTABLE tarvex::lint tarvex-lint)
  set(${out} "${tool}" PARENT_SCOPE)
endfunction()

# The lint runs of one registry's files: in `out`, the COMMAND arguments of a
# custom command. tarvex-lint takes one directory in which tarvex is taken to
# run (-C). When the files go to several OUTPUT_DIRs, an empty directory
# stands in, so that one run still sees every file against every other; the
# check for an output in the way that tarvex did not write is then left out.
# Only files of one name in two OUTPUT_DIRs cannot share a run.
function(_tarvex_lint_commands out tool registry werror baseline defs outdirs)
  # The n-th file of a name goes to the n-th run: `seen` holds each name
  # once, `taken` how many runs its files already have.
  set(seen "")
  set(taken "")
  set(nruns 0)
  foreach(def dir IN ZIP_LISTS defs outdirs)
    get_filename_component(name "${def}" NAME_WE)
    list(FIND seen "${name}" at)
    if(at EQUAL -1)
      set(run 0)
      list(APPEND seen "${name}")
      list(APPEND taken 1)
    else()
      list(GET taken ${at} run)
      math(EXPR next "${run} + 1")
      list(REMOVE_AT taken ${at})
      list(INSERT taken ${at} ${next})
    endif()
    list(APPEND files_${run} "${def}")
    list(APPEND dirs_${run} "${dir}")
    if(run EQUAL nruns)
      math(EXPR nruns "${nruns} + 1")
    endif()
  endforeach()
  if(nruns GREATER 1)
    list(JOIN defs ", " listed)
    message(WARNING "tarvex_generate: LINT: among ${listed}, files of one name go to "
                    "two OUTPUT_DIRs, so tarvex-lint checks them in separate runs and "
                    "does not see a facility that two of them define")
  endif()

  set(commands "")
  math(EXPR last "${nruns} - 1")
  foreach(run RANGE ${last})
    list(REMOVE_DUPLICATES dirs_${run})
    list(LENGTH dirs_${run} ndirs)
    if(ndirs EQUAL 1)
      set(rundir "${dirs_${run}}")
    else()
      set(rundir "${CMAKE_BINARY_DIR}/CMakeFiles/tarvex-lint")
      file(MAKE_DIRECTORY "${rundir}")
    endif()
    list(APPEND commands COMMAND ${tool} -R "${registry}" -C "${rundir}" ${werror} ${baseline}
                         ${files_${run}})
  endforeach()
  set(${out} ${commands} PARENT_SCOPE)
endfunction()

# Run once at the end of the top directory: the one lint step over the files
# of every LINT call, one tarvex-lint run per registry.
function(_tarvex_lint_project)
  get_property(registries GLOBAL PROPERTY _tarvex_lint_registries)
  _tarvex_lint_tool(tool)
  set(commands "")
  set(depends "")
  foreach(registry IN LISTS registries)
    get_property(defs GLOBAL PROPERTY "_tarvex_lint_defs ${registry}")
    get_property(outdirs GLOBAL PROPERTY "_tarvex_lint_outdirs ${registry}")
    get_property(lenient GLOBAL PROPERTY "_tarvex_lint_lenient ${registry}")
    set(werror --werror)
    if(lenient)
      set(werror "")
    endif()
    get_property(baseline GLOBAL PROPERTY "_tarvex_lint_baseline ${registry}")
    set(baseline_args "")
    if(baseline)
      set(baseline_args --baseline "${baseline}")
    endif()
    _tarvex_lint_commands(group "${tool}" "${registry}" "${werror}" "${baseline_args}" "${defs}"
                          "${outdirs}")
    list(APPEND commands ${group})
    get_property(files GLOBAL PROPERTY "_tarvex_lint_depends ${registry}")
    list(APPEND depends ${defs} ${files} ${baseline})
  endforeach()
  set(stamp "${CMAKE_BINARY_DIR}/CMakeFiles/tarvex-lint.stamp")
  add_custom_command(OUTPUT "${stamp}"
                     ${commands}
                     COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
                     DEPENDS ${depends} ${tool}
                     COMMENT "Checking the error definitions with tarvex-lint"
                     VERBATIM)
  add_custom_target(tarvex_lint ALL DEPENDS "${stamp}")
endfunction()

function(tarvex_generate)
  cmake_parse_arguments(PARSE_ARGV 0 arg "NAMES;PROTOTYPES;LINT;LINT_WARNINGS_OK"
                        "TARGET;OUT_VAR;REGISTRY;OUTPUT_DIR;LINT_BASELINE" "DEFINITIONS;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvex_generate: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "tarvex_generate: no value for ${arg_KEYWORDS_MISSING_VALUES}")
  endif()
  if((arg_TARGET AND arg_OUT_VAR) OR (NOT arg_TARGET AND NOT arg_OUT_VAR))
    message(FATAL_ERROR "tarvex_generate: give either TARGET or OUT_VAR")
  endif()
  set(names "")
  if(arg_NAMES)
    set(names -n)
  endif()
  set(prototypes "")
  if(arg_PROTOTYPES)
    set(prototypes -p)
  endif()
  if(NOT arg_DEFINITIONS)
    message(FATAL_ERROR "tarvex_generate: DEFINITIONS is required")
  endif()

  _tarvex_program(tool TARVEX_EXECUTABLE tarvex::tarvex tarvex)
  _tarvex_registry(registry registry_files "${arg_REGISTRY}")
  if(NOT EXISTS "${registry}/tarvex_t")
    message(WARNING "tarvex_generate: the registry ${registry} has no tarvex_t, "
                    "so every tarvex run fails until it exists (set REGISTRY)")
  endif()
  set(outdir "${CMAKE_CURRENT_BINARY_DIR}")
  if(arg_OUTPUT_DIR)
    _tarvex_check_path(OUTPUT_DIR "${arg_OUTPUT_DIR}")
    get_filename_component(outdir "${arg_OUTPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  _tarvex_check_path(OUTPUT_DIR "${outdir}")
  file(MAKE_DIRECTORY "${outdir}")

  set(lint_step "")
  set(lint_defs "")
  set(baseline "")
  set(baseline_args "")
  if(arg_LINT_BASELINE)
    if(NOT arg_LINT AND NOT arg_LINT_WARNINGS_OK)
      message(FATAL_ERROR "tarvex_generate: LINT_BASELINE goes with LINT or LINT_WARNINGS_OK")
    endif()
    _tarvex_check_path(LINT_BASELINE "${arg_LINT_BASELINE}")
    get_filename_component(baseline "${arg_LINT_BASELINE}" ABSOLUTE)
    _tarvex_check_path(LINT_BASELINE "${baseline}")
    if(NOT EXISTS "${baseline}")
      message(FATAL_ERROR "tarvex_generate: no LINT_BASELINE file ${baseline}")
    endif()
    set(baseline_args --baseline "${baseline}")
  endif()
  if(arg_LINT OR arg_LINT_WARNINGS_OK)
    set(lint_step tarvex_lint)
    if(CMAKE_VERSION VERSION_LESS 3.19)
      # No deferred call: this call's files get a lint step of their own.
      get_property(n GLOBAL PROPERTY _tarvex_lint_calls)
      math(EXPR n "${n} + 1")
      set_property(GLOBAL PROPERTY _tarvex_lint_calls ${n})
      set(lint_step tarvex_lint_${n})
    else()
      get_property(deferred GLOBAL PROPERTY _tarvex_lint_deferred)
      if(NOT deferred)
        set_property(GLOBAL PROPERTY _tarvex_lint_deferred TRUE)
        cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _tarvex_lint_project)
      endif()
      get_property(registries GLOBAL PROPERTY _tarvex_lint_registries)
      if(NOT registry IN_LIST registries)
        set_property(GLOBAL APPEND PROPERTY _tarvex_lint_registries "${registry}")
      endif()
      set_property(GLOBAL APPEND PROPERTY "_tarvex_lint_depends ${registry}"
                   ${registry_files} ${arg_DEPENDS})
      # Warnings pass only where no call of the registry wants them to stop
      # the build: a run is strict or not as a whole.
      if(baseline)
        get_property(other GLOBAL PROPERTY "_tarvex_lint_baseline ${registry}")
        if(other AND NOT other STREQUAL baseline)
          message(FATAL_ERROR "tarvex_generate: LINT_BASELINE ${baseline} and ${other} are "
                              "given for the one lint run of the registry ${registry}")
        endif()
        set_property(GLOBAL PROPERTY "_tarvex_lint_baseline ${registry}" "${baseline}")
      endif()
      get_property(lenient_set GLOBAL PROPERTY "_tarvex_lint_lenient ${registry}" SET)
      if(NOT arg_LINT_WARNINGS_OK)
        set_property(GLOBAL PROPERTY "_tarvex_lint_lenient ${registry}" FALSE)
      elseif(NOT lenient_set)
        set_property(GLOBAL PROPERTY "_tarvex_lint_lenient ${registry}" TRUE)
      endif()
    endif()
  endif()

  set(outputs "")
  set(sources "")
  foreach(def IN LISTS arg_DEFINITIONS)
    _tarvex_check_path("definition file" "${def}")
    get_filename_component(def "${def}" ABSOLUTE)
    _tarvex_check_path("definition file" "${def}")
    # A misspelt keyword after DEFINITIONS lands here as a file name.
    if(NOT EXISTS "${def}")
      message(FATAL_ERROR "tarvex_generate: no definition file ${def}")
    endif()
    # With -o, tarvex names the outputs after the last component of the
    # path up to its first dot, whatever dots the directories hold.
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
    if(lint_step AND CMAKE_VERSION VERSION_GREATER_EQUAL 3.19)
      set_property(GLOBAL APPEND PROPERTY "_tarvex_lint_defs ${registry}" "${def}")
      set_property(GLOBAL APPEND PROPERTY "_tarvex_lint_outdirs ${registry}" "${outdir}")
    endif()
    list(APPEND lint_defs "${def}")
    # The lint step is named as a target: the generation waits for it
    # without running again each time the lint step has run.
    add_custom_command(
      OUTPUT "${outdir}/${name}.h" "${outdir}/${name}.c"
      COMMAND ${tool} -q ${names} ${prototypes} -o "${outdir}" "-R${registry}" "${def}"
      DEPENDS "${def}" ${registry_files} ${arg_DEPENDS} ${tool} ${lint_step}
      COMMENT "Generating error facility ${name}.h and ${name}.c from ${def}"
      VERBATIM)
    list(APPEND outputs "${outdir}/${name}.h" "${outdir}/${name}.c")
    list(APPEND sources "${outdir}/${name}.c")
  endforeach()

  if(lint_step AND CMAKE_VERSION VERSION_LESS 3.19)
    _tarvex_lint_tool(lint)
    set(werror --werror)
    if(arg_LINT_WARNINGS_OK)
      set(werror "")
    endif()
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${lint_step}.stamp")
    add_custom_command(OUTPUT "${stamp}"
                       COMMAND ${lint} -R "${registry}" -C "${outdir}" ${werror} ${baseline_args}
                               ${lint_defs}
                       COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
                       DEPENDS ${lint_defs} ${registry_files} ${arg_DEPENDS} ${lint} ${baseline}
                       COMMENT "Checking the error definitions with tarvex-lint"
                       VERBATIM)
    add_custom_target(${lint_step} DEPENDS "${stamp}")
  endif()

  # Without PROTOTYPES the generated header declares the init routine
  # without extern "C", so
  # a C++-only project links only when the source has C++ linkage too.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    set_source_files_properties(${sources} PROPERTIES LANGUAGE CXX)
  endif()
  if(arg_TARGET)
    set_source_files_properties(${outputs} PROPERTIES GENERATED TRUE)
    target_sources(${arg_TARGET} PRIVATE ${outputs})
    # A library's users include the generated headers, which need errors.h,
    # and link its tables, which need errfac. The link goes through the
    # properties, not target_link_libraries, which would then refuse the
    # user's own calls of the other signature on the same target.
    get_target_property(type ${arg_TARGET} TYPE)
    set(scope PUBLIC)
    set(link_properties LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE")
      set(scope PRIVATE)
      set(link_properties LINK_LIBRARIES)
    endif()
    target_include_directories(${arg_TARGET} ${scope} "$<BUILD_INTERFACE:${outdir}>")
    foreach(property IN LISTS link_properties)
      set_property(TARGET ${arg_TARGET} APPEND PROPERTY ${property} tarvex::errors)
    endforeach()
  else()
    set(${arg_OUT_VAR} ${outputs} PARENT_SCOPE)
  endif()
endfunction()

# tarvex_catalog(OUTPUT <file> FORMAT <format> [REGISTRY <dir>]
#                FILES <definition file>... [DEPENDS <file>...])
#
# Adds a build step that runs `tarvex-catalog --format=FORMAT -RREGISTRY`
# on the definition files and writes what it lists to OUTPUT (relative to
# the current binary directory): a header for C (xmacro) or C++ (cxx), a
# Rust or Python source, or a JSON, Markdown or gettext document. It runs in
# the current source directory with the files as given relative to it, so
# that the document names no absolute path of the build machine, and again
# when a definition or registry file changes. A successful run prints
# nothing; a failing one, a definition file with an error, prints the
# diagnostics and leaves OUTPUT as it was. List OUTPUT in a target's sources
# (or a custom target's DEPENDS) for the step to run; a C++ target that
# includes a cxx header also links tarvex::errors and the generated tables.
#
# Set TARVEX_CATALOG_EXECUTABLE to run another build of tarvex-catalog.

set(TARVEX_CATALOG_EXECUTABLE "" CACHE FILEPATH
    "tarvex-catalog to run instead of the tarvex::catalog target")
# The step's script lies beside this file, in the source tree as installed.
set(_tarvex_catalog_script "${CMAKE_CURRENT_LIST_DIR}/tarvexCatalogRun.cmake")

function(tarvex_catalog)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;FORMAT;REGISTRY" "FILES;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvex_catalog: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required OUTPUT FORMAT FILES)
    if(NOT arg_${required})
      message(FATAL_ERROR "tarvex_catalog: ${required} is required")
    endif()
  endforeach()
  set(formats pot json markdown xmacro cxx rust python)
  if(NOT arg_FORMAT IN_LIST formats)
    list(JOIN formats ", " known)
    message(FATAL_ERROR "tarvex_catalog: FORMAT ${arg_FORMAT} is none of ${known}")
  endif()
  _tarvex_program(tool TARVEX_CATALOG_EXECUTABLE tarvex::catalog tarvex-catalog)
  set(tool_file "${tool}")
  if(TARGET "${tool}")
    set(tool_file "$<TARGET_FILE:${tool}>")
  endif()
  _tarvex_registry(registry registry_files "${arg_REGISTRY}")
  file(RELATIVE_PATH registry_arg "${CMAKE_CURRENT_SOURCE_DIR}" "${registry}")
  if(registry_arg STREQUAL "")
    set(registry_arg .)
  endif()
  set(defs "")
  set(def_args "")
  foreach(def IN LISTS arg_FILES)
    get_filename_component(def "${def}" ABSOLUTE)
    _tarvex_check_path("definition file" "${def}")
    if(NOT EXISTS "${def}")
      message(FATAL_ERROR "tarvex_catalog: no definition file ${def}")
    endif()
    list(APPEND defs "${def}")
    file(RELATIVE_PATH rel "${CMAKE_CURRENT_SOURCE_DIR}" "${def}")
    list(APPEND def_args "${rel}")
  endforeach()
  # The linter's checks of where tarvex would write are for tarvex_generate's
  # step; an empty directory keeps them quiet here.
  set(rundir "${CMAKE_BINARY_DIR}/CMakeFiles/tarvex-catalog")
  file(MAKE_DIRECTORY "${rundir}")
  get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  _tarvex_check_path(OUTPUT "${output}")
  get_filename_component(name "${output}" NAME)
  list(JOIN def_args ", " listed)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${output}" -P "${_tarvex_catalog_script}" --
            "${tool_file}" "--format=${arg_FORMAT}" "-R${registry_arg}" -C "${rundir}"
            ${def_args}
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    DEPENDS ${defs} ${registry_files} ${arg_DEPENDS} ${tool} "${_tarvex_catalog_script}"
    COMMENT "Listing the error codes of ${listed} as ${arg_FORMAT} in ${name}"
    VERBATIM)
  set_source_files_properties("${output}" PROPERTIES GENERATED TRUE)
endfunction()
