# tarvex_generate(TARGET <tgt> | OUT_VAR <var>
#                 DEFINITIONS <file>...
#                 [REGISTRY <dir>] [OUTPUT_DIR <dir>] [DEPENDS <file>...]
#                 [NAMES] [PROTOTYPES] [LINT] [LINT_WARNINGS_OK]
#                 [LINT_BASELINE <file> [LINT_BASELINE_ALL]]
#                 [INSTALL_DESTINATION <dir>] [INSTALL_CATALOG <name>])
#
# Adds one custom command per definition file that runs
# `tarvex -q -o OUTPUT_DIR -RREGISTRY /absolute/definition/path` (with -u under
# the Ninja generators, which check the outputs again after a step) and outputs
# <name>.h and <name>.c in OUTPUT_DIR (default: the current binary directory),
# where <name> is the file name up to its first dot. A successful run prints
# nothing; a failing one prints its whole trace and message, and the step's
# comment names the definition file. With TARGET the sources are compiled
# into the target, OUTPUT_DIR is on its include path and it links
# tarvex::errors (PUBLIC for a library, PRIVATE for an executable); with
# OUT_VAR the paths of all outputs are returned. NAMES runs tarvex -n: the
# sources also hold the macro names of their codes, for errfac_name() and
# errfac_code(); the lint runs of its registry then take -n too. PROTOTYPES
# runs tarvex -p: the init routine is declared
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
# A baseline that shares no facility with the registry's files stops it too,
# and LINT_BASELINE_ALL adds --baseline-all, so that a facility of the
# baseline that no file defines does. Where files of one name split the
# registry's files into several runs, a run may rightly share nothing with
# the baseline: those runs get --baseline-partial, and LINT_BASELINE_ALL is
# refused. With CMake older than 3.19 (no cmake_language(DEFER)) each call's
# files are checked together, but not against other calls' files.
#
# INSTALL_DESTINATION installs the generated headers into <dir> (relative to
# the install prefix) and, with TARGET, puts <dir> on the include path of
# the target as installed, so that the users of an exported library include
# them. INSTALL_CATALOG writes the JSON catalogue of the call's definition
# files (tarvex-catalog --format=json) as <name>.json and installs it into
# share/tarvex/catalog/, where tools that explain codes find it.
#
# With TARGET, configuring warns at the end of the directory (at once
# before CMake 3.19) when a generated header has the name of a header in
# one of the target's include directories or in its source directory,
# either of which an #include can find first; include directories given by
# generator expressions are not looked into.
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
# alone); empty where there is none.
function(_tarvex_find_program out given target program)
  if(${given})
    set(${out} "${${given}}" PARENT_SCOPE)
  elseif(TARGET ${target} AND NOT CMAKE_CROSSCOMPILING)
    set(${out} ${target} PARENT_SCOPE)
  else()
    find_program(_TARVEX_HOST_${program} ${program} NO_CMAKE_FIND_ROOT_PATH)
    set(${out} "" PARENT_SCOPE)
    if(_TARVEX_HOST_${program})
      set(${out} "${_TARVEX_HOST_${program}}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The same, where a build step cannot do without one.
function(_tarvex_program out given target program)
  _tarvex_find_program(tool ${given} ${target} ${program})
  if(NOT tool)
    message(FATAL_ERROR "tarvex_generate: no ${program} that this machine can run: "
                        "set ${given} to one (the build machine's in a cross build)")
  endif()
  set(${out} "${tool}" PARENT_SCOPE)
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

# In `out`, the directory that a lint run is told tarvex runs in when its
# files go to several: an empty one, so that nothing there is in the way of
# an output.
function(_tarvex_lint_nowhere out)
  set(dir "${CMAKE_BINARY_DIR}/CMakeFiles/tarvex-lint")
  file(MAKE_DIRECTORY "${dir}")
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# The lint runs of one registry's files: in `out`, the COMMAND arguments of a
# custom command. tarvex-lint takes one directory in which tarvex is taken to
# run (-C). When the files go to several OUTPUT_DIRs, an empty directory
# stands in, so that one run still sees every file against every other; the
# check for an output in the way that tarvex did not write is then left out.
# Only files of one name in two OUTPUT_DIRs cannot share a run. `baseline`
# is the file of LINT_BASELINE or empty, `all` whether LINT_BASELINE_ALL was
# given.
function(_tarvex_lint_commands out tool registry werror baseline all defs outdirs)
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
  set(baseline_args "")
  if(baseline)
    set(baseline_args --baseline "${baseline}")
  endif()
  if(nruns GREATER 1)
    list(JOIN defs ", " listed)
    if(all)
      message(FATAL_ERROR "tarvex_generate: LINT_BASELINE_ALL cannot be kept for the registry "
                          "${registry}: among ${listed}, files of one name go to two OUTPUT_DIRs, so "
                          "tarvex-lint checks them in separate runs, none of which sees every file; "
                          "give them other names, or leave LINT_BASELINE_ALL out")
    endif()
    message(WARNING "tarvex_generate: LINT: among ${listed}, files of one name go to "
                    "two OUTPUT_DIRs, so tarvex-lint checks them in separate runs and "
                    "does not see a facility that two of them define")
    if(baseline)
      list(APPEND baseline_args --baseline-partial)
    endif()
  elseif(all)
    list(APPEND baseline_args --baseline-all)
  endif()

  set(commands "")
  math(EXPR last "${nruns} - 1")
  foreach(run RANGE ${last})
    list(REMOVE_DUPLICATES dirs_${run})
    list(LENGTH dirs_${run} ndirs)
    if(ndirs EQUAL 1)
      set(rundir "${dirs_${run}}")
    else()
      _tarvex_lint_nowhere(rundir)
    endif()
    list(APPEND commands COMMAND ${tool} -R "${registry}" -C "${rundir}" ${werror} ${baseline_args}
                         ${files_${run}})
    if(run EQUAL 0)
      set(first -R "${registry}" -C "${rundir}" ${werror} ${baseline_args} ${files_${run}})
      list(REMOVE_ITEM first --werror)
    endif()
  endforeach()
  set(${out} ${commands} PARENT_SCOPE)
  set(${out}_settings "${first}" PARENT_SCOPE)
endfunction()

# The settings file that tarvex-lint reads at the project's root, which
# editors read through its language server: the arguments of the first lint
# run, one option with its value or one file a line. A file there that the
# build did not write is the user's and stays; TARVEX_LINT_SETTINGS_FILE
# set empty writes none.
set(TARVEX_LINT_SETTINGS_FILE "${CMAKE_SOURCE_DIR}/.tarvex-lint" CACHE FILEPATH
    "where tarvex_generate(... LINT) writes the settings of tarvex-lint; empty for nowhere")
set(_TARVEX_SETTINGS_MARK "# Written by tarvex_generate")

function(_tarvex_write_settings args more)
  if(NOT TARVEX_LINT_SETTINGS_FILE)
    return()
  endif()
  set(text "${_TARVEX_SETTINGS_MARK} from the build in ${CMAKE_BINARY_DIR}.\n")
  if(more)
    string(APPEND text "# The files of the other lint runs are not in it.\n")
  endif()
  set(option "")
  foreach(arg IN LISTS args)
    if(option)
      string(APPEND text "${option} ${arg}\n")
      set(option "")
    elseif(arg MATCHES "^-[RC]$|^--baseline$")
      set(option "${arg}")
    else()
      string(APPEND text "${arg}\n")
    endif()
  endforeach()
  set(old "")
  if(EXISTS "${TARVEX_LINT_SETTINGS_FILE}")
    file(READ "${TARVEX_LINT_SETTINGS_FILE}" old)
    string(FIND "${old}" "${_TARVEX_SETTINGS_MARK}" mark)
    if(NOT mark EQUAL 0)
      return()
    endif()
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${TARVEX_LINT_SETTINGS_FILE}" "${text}")
  endif()
endfunction()

# Run once at the end of the top directory: the one lint step over the files
# of every LINT call, one tarvex-lint run per registry. The files that only
# tarvex_catalog() names are checked as tarvex would write them nowhere.
function(_tarvex_lint_project)
  get_property(registries GLOBAL PROPERTY _tarvex_lint_registries)
  _tarvex_lint_tool(tool)
  _tarvex_lint_nowhere(nowhere)
  set(commands "")
  set(depends "")
  foreach(registry IN LISTS registries)
    get_property(defs GLOBAL PROPERTY "_tarvex_lint_defs ${registry}")
    get_property(outdirs GLOBAL PROPERTY "_tarvex_lint_outdirs ${registry}")
    get_property(listed GLOBAL PROPERTY "_tarvex_lint_listed ${registry}")
    list(REMOVE_DUPLICATES listed)
    foreach(def IN LISTS listed)
      if(NOT def IN_LIST defs)
        list(APPEND defs "${def}")
        list(APPEND outdirs "${nowhere}")
      endif()
    endforeach()
    get_property(lenient GLOBAL PROPERTY "_tarvex_lint_lenient ${registry}")
    set(werror --werror)
    if(lenient)
      set(werror "")
    endif()
    # One call with NAMES is enough for its tables of names to be checked.
    get_property(with_names GLOBAL PROPERTY "_tarvex_lint_names ${registry}")
    if(with_names)
      list(APPEND werror -n)
    endif()
    get_property(baseline GLOBAL PROPERTY "_tarvex_lint_baseline ${registry}")
    get_property(all GLOBAL PROPERTY "_tarvex_lint_baseline_all ${registry}")
    _tarvex_lint_commands(group "${tool}" "${registry}" "${werror}" "${baseline}" "${all}"
                          "${defs}" "${outdirs}")
    if(NOT commands)
      set(settings "${group_settings}")
    endif()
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
  list(FILTER commands INCLUDE REGEX "^COMMAND$")
  list(LENGTH commands nruns)
  set(more FALSE)
  if(nruns GREATER 1)
    set(more TRUE)
  endif()
  _tarvex_write_settings("${settings}" ${more})
endfunction()

# A LINT call joins the project's lint step of its registry: in `out`, the
# target its build steps wait for; the caller adds its files. CMake older
# than 3.19 gives the call a step of its own instead, which the caller makes
# with _tarvex_lint_own_step.
function(_tarvex_lint_join out registry depends lenient)
  if(CMAKE_VERSION VERSION_LESS 3.19)
    get_property(n GLOBAL PROPERTY _tarvex_lint_calls)
    math(EXPR n "${n} + 1")
    set_property(GLOBAL PROPERTY _tarvex_lint_calls ${n})
    set(${out} tarvex_lint_${n} PARENT_SCOPE)
    return()
  endif()
  set(${out} tarvex_lint PARENT_SCOPE)
  get_property(deferred GLOBAL PROPERTY _tarvex_lint_deferred)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY _tarvex_lint_deferred TRUE)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _tarvex_lint_project)
  endif()
  get_property(registries GLOBAL PROPERTY _tarvex_lint_registries)
  if(NOT registry IN_LIST registries)
    set_property(GLOBAL APPEND PROPERTY _tarvex_lint_registries "${registry}")
  endif()
  set_property(GLOBAL APPEND PROPERTY "_tarvex_lint_depends ${registry}" ${depends})
  # Warnings pass only where no call of the registry wants them to stop
  # the build: a run is strict or not as a whole.
  get_property(lenient_set GLOBAL PROPERTY "_tarvex_lint_lenient ${registry}" SET)
  if(NOT lenient)
    set_property(GLOBAL PROPERTY "_tarvex_lint_lenient ${registry}" FALSE)
  elseif(NOT lenient_set)
    set_property(GLOBAL PROPERTY "_tarvex_lint_lenient ${registry}" TRUE)
  endif()
endfunction()

# The lint step of one call, for CMake older than 3.19: `step` is the name
# _tarvex_lint_join gave, `args` the options of the run before the files.
function(_tarvex_lint_own_step step registry rundir args defs depends)
  _tarvex_lint_tool(lint)
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${step}.stamp")
  add_custom_command(OUTPUT "${stamp}"
                     COMMAND ${lint} -R "${registry}" -C "${rundir}" ${args} ${defs}
                     COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
                     DEPENDS ${defs} ${depends} ${lint}
                     COMMENT "Checking the error definitions with tarvex-lint"
                     VERBATIM)
  add_custom_target(${step} DEPENDS "${stamp}")
endfunction()

# The LINT_BASELINE of a call, absolute, or empty: in `out`.
function(_tarvex_baseline out given linted all)
  set(${out} "" PARENT_SCOPE)
  if(all AND NOT given)
    message(FATAL_ERROR "tarvex_generate: LINT_BASELINE_ALL goes with LINT_BASELINE")
  endif()
  if(NOT given)
    return()
  endif()
  if(NOT linted)
    message(FATAL_ERROR "tarvex_generate: LINT_BASELINE goes with LINT or LINT_WARNINGS_OK")
  endif()
  _tarvex_check_path(LINT_BASELINE "${given}")
  get_filename_component(baseline "${given}" ABSOLUTE)
  _tarvex_check_path(LINT_BASELINE "${baseline}")
  if(NOT EXISTS "${baseline}")
    message(FATAL_ERROR "tarvex_generate: no LINT_BASELINE file ${baseline}")
  endif()
  set(${out} "${baseline}" PARENT_SCOPE)
endfunction()

# The registry's one baseline, and whether a call asks for all of it.
function(_tarvex_lint_baseline registry baseline all)
  if(baseline)
    get_property(other GLOBAL PROPERTY "_tarvex_lint_baseline ${registry}")
    if(other AND NOT other STREQUAL baseline)
      message(FATAL_ERROR "tarvex_generate: LINT_BASELINE ${baseline} and ${other} are "
                          "given for the one lint run of the registry ${registry}")
    endif()
    set_property(GLOBAL PROPERTY "_tarvex_lint_baseline ${registry}" "${baseline}")
  endif()
  if(all)
    set_property(GLOBAL PROPERTY "_tarvex_lint_baseline_all ${registry}" TRUE)
  endif()
endfunction()

# Installs a call's headers into `destination`, on the include path of
# `target` (where given) as installed.
function(_tarvex_install_headers target destination headers)
  _tarvex_check_path(INSTALL_DESTINATION "${destination}")
  install(FILES ${headers} DESTINATION "${destination}")
  if(target)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      target_include_directories(${target} INTERFACE "$<INSTALL_INTERFACE:${destination}>")
    endif()
  endif()
endfunction()

# Writes the JSON catalogue of `defs` as <name>.json and installs it where
# tools that explain codes look: in `out`, its path.
function(_tarvex_install_catalog out name registry defs depends lint_step)
  if(NOT name MATCHES "^[A-Za-z0-9_.+-]+$" OR name MATCHES "^[.]")
    message(FATAL_ERROR "tarvex_generate: INSTALL_CATALOG ${name} is no file name: give "
                        "letters, digits and . _ + - only, the library's name, say")
  endif()
  # Two catalogues of one name would be installed over each other.
  get_property(owner GLOBAL PROPERTY "_tarvex_installed_catalog ${name}")
  if(owner)
    message(FATAL_ERROR "tarvex_generate: INSTALL_CATALOG ${name} is given for the "
                        "definitions of ${owner} already; give each library its own name")
  endif()
  list(JOIN defs ", " listed)
  set_property(GLOBAL PROPERTY "_tarvex_installed_catalog ${name}" "${listed}")
  set(json "${CMAKE_CURRENT_BINARY_DIR}/tarvex-catalog/${name}.json")
  _tarvex_catalog_step("${json}" json "${registry}" "${defs}" "${depends}" "${lint_step}")
  set(datadir share)
  if(CMAKE_INSTALL_DATADIR)
    set(datadir "${CMAKE_INSTALL_DATADIR}")
  endif()
  install(FILES "${json}" DESTINATION "${datadir}/tarvex/catalog")
  set(${out} "${json}" PARENT_SCOPE)
endfunction()

# At the end of the target's directory: a header in one of the target's
# include directories or its source directory that has the name of a
# generated one. `#include "netio.h"` reads whichever the compiler finds
# first, the source's own directory before any, and the build then fails
# on an undeclared code.
function(_tarvex_check_shadows target)
  get_target_property(headers ${target} _TARVEX_HEADERS)
  get_target_property(defs ${target} _TARVEX_HEADER_DEFINITIONS)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(dirs "${source_dir}")
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(more ${target} ${property})
    if(more)
      list(APPEND dirs ${more})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(dir IN LISTS dirs)
    # What a generator expression names is known only when building.
    if(dir MATCHES "[$]<" OR NOT IS_ABSOLUTE "${dir}")
      continue()
    endif()
    foreach(header def IN ZIP_LISTS headers defs)
      get_filename_component(file "${header}" NAME)
      if(EXISTS "${dir}/${file}" AND NOT "${dir}/${file}" IN_LIST headers)
        get_filename_component(name "${file}" NAME_WE)
        message(WARNING "tarvex_generate: ${dir}/${file} has the name of the header that "
                        "${def} generates for ${target}: an #include \"${file}\" may read that "
                        "one instead, and the codes are then undeclared; give the definition "
                        "file a name of its own (${name}_errors.err generates ${name}_errors.h)")
      endif()
    endforeach()
  endforeach()
endfunction()

# The target's generated headers, checked against the directories the
# compiler looks into once the directory has set them.
function(_tarvex_watch_shadows target headers defs)
  set_property(TARGET ${target} APPEND PROPERTY _TARVEX_HEADERS ${headers})
  set_property(TARGET ${target} APPEND PROPERTY _TARVEX_HEADER_DEFINITIONS ${defs})
  if(CMAKE_VERSION VERSION_LESS 3.19)
    _tarvex_check_shadows(${target})
    return()
  endif()
  get_property(watched TARGET ${target} PROPERTY _TARVEX_SHADOWS_WATCHED)
  if(NOT watched)
    set_property(TARGET ${target} PROPERTY _TARVEX_SHADOWS_WATCHED TRUE)
    # The arguments of a deferred call are expanded when it runs.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _tarvex_check_shadows [==[${target}]==])")
  endif()
endfunction()

# Compiles the outputs into the target. A library's users include the
# generated headers, which need errors.h, and link its tables, which need
# errfac. The link goes through the properties, not target_link_libraries,
# which would then refuse the user's own calls of the other signature on the
# same target.
function(_tarvex_add_to_target target outdir outputs)
  set_source_files_properties(${outputs} PROPERTIES GENERATED TRUE)
  target_sources(${target} PRIVATE ${outputs})
  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  set(link_properties LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
    set(link_properties LINK_LIBRARIES)
  endif()
  target_include_directories(${target} ${scope} "$<BUILD_INTERFACE:${outdir}>")
  foreach(property IN LISTS link_properties)
    set_property(TARGET ${target} APPEND PROPERTY ${property} tarvex::errors)
  endforeach()
endfunction()

function(tarvex_generate)
  cmake_parse_arguments(PARSE_ARGV 0 arg
                        "NAMES;PROTOTYPES;LINT;LINT_WARNINGS_OK;LINT_BASELINE_ALL"
                        "TARGET;OUT_VAR;REGISTRY;OUTPUT_DIR;LINT_BASELINE;INSTALL_DESTINATION;INSTALL_CATALOG"
                        "DEFINITIONS;DEPENDS")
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

  set(linted FALSE)
  if(arg_LINT OR arg_LINT_WARNINGS_OK)
    set(linted TRUE)
  endif()
  _tarvex_baseline(baseline "${arg_LINT_BASELINE}" ${linted} ${arg_LINT_BASELINE_ALL})
  if(arg_LINT_BASELINE_ALL AND CMAKE_VERSION VERSION_LESS 3.19)
    message(FATAL_ERROR "tarvex_generate: LINT_BASELINE_ALL needs CMake 3.19 or later, whose "
                        "one lint run sees all of a registry's files; this CMake checks each "
                        "call's files apart")
  endif()
  set(lint_step "")
  if(linted)
    _tarvex_lint_join(lint_step "${registry}" "${registry_files};${arg_DEPENDS}"
                      ${arg_LINT_WARNINGS_OK})
    _tarvex_lint_baseline("${registry}" "${baseline}" ${arg_LINT_BASELINE_ALL})
    if(arg_NAMES)
      set_property(GLOBAL PROPERTY "_tarvex_lint_names ${registry}" TRUE)
    endif()
  endif()

  set(outputs "")
  set(headers "")
  set(sources "")
  set(defs "")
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
    if(lint_step STREQUAL "tarvex_lint")
      set_property(GLOBAL APPEND PROPERTY "_tarvex_lint_defs ${registry}" "${def}")
      set_property(GLOBAL APPEND PROPERTY "_tarvex_lint_outdirs ${registry}" "${outdir}")
    endif()
    list(APPEND defs "${def}")
    # The lint step is named as a target: the generation waits for it
    # without running again each time the lint step has run.
    add_custom_command(
      OUTPUT "${outdir}/${name}.h" "${outdir}/${name}.c"
      COMMAND ${tool} -q ${names} ${prototypes} $<$<OR:$<STREQUAL:${CMAKE_GENERATOR},Ninja>,$<STREQUAL:${CMAKE_GENERATOR},Ninja\ Multi-Config>>:-u> -o "${outdir}" "-R${registry}" "${def}"
      DEPENDS "${def}" ${registry_files} ${arg_DEPENDS} ${tool} ${lint_step}
      COMMENT "Generating error facility ${name}.h and ${name}.c from ${def}"
      VERBATIM COMMAND_EXPAND_LISTS)
    list(APPEND outputs "${outdir}/${name}.h" "${outdir}/${name}.c")
    list(APPEND headers "${outdir}/${name}.h")
    list(APPEND sources "${outdir}/${name}.c")
  endforeach()

  if(lint_step AND NOT lint_step STREQUAL "tarvex_lint")
    set(args --werror)
    if(arg_LINT_WARNINGS_OK)
      set(args "")
    endif()
    list(APPEND args ${names})
    # Other calls of the registry are checked in runs of their own, so
    # this one's files may rightly share nothing with the baseline.
    if(baseline)
      list(APPEND args --baseline "${baseline}" --baseline-partial)
    endif()
    _tarvex_lint_own_step(${lint_step} "${registry}" "${outdir}" "${args}" "${defs}"
                          "${registry_files};${arg_DEPENDS};${baseline}")
  endif()

  # Without PROTOTYPES the generated header declares the init routine
  # without extern "C", so
  # a C++-only project links only when the source has C++ linkage too.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    set_source_files_properties(${sources} PROPERTIES LANGUAGE CXX)
  endif()
  if(arg_INSTALL_DESTINATION)
    _tarvex_install_headers("${arg_TARGET}" "${arg_INSTALL_DESTINATION}" "${headers}")
  endif()
  if(arg_INSTALL_CATALOG)
    _tarvex_install_catalog(json "${arg_INSTALL_CATALOG}" "${registry}" "${defs}"
                            "${arg_DEPENDS}" "${lint_step}")
    list(APPEND outputs "${json}")
  endif()
  if(arg_TARGET)
    _tarvex_add_to_target(${arg_TARGET} "${outdir}" "${outputs}")
    _tarvex_watch_shadows(${arg_TARGET} "${headers}" "${defs}")
  else()
    set(${arg_OUT_VAR} ${outputs} PARENT_SCOPE)
  endif()
endfunction()

# tarvex_catalog(FORMAT <format> OUTPUT <file> [FORMAT <format> OUTPUT <file>]...
#                [REGISTRY <dir>] FILES <definition file>... [DEPENDS <file>...]
#                [LINT | LINT_WARNINGS_OK])
#
# Adds, for each FORMAT and the OUTPUT given with it (the n-th FORMAT goes
# with the n-th OUTPUT), a build step that runs
# `tarvex-catalog --format=FORMAT -RREGISTRY` on the definition files and
# writes what it lists to OUTPUT (relative to the current binary directory,
# whose directories are made at configure time): a header for C (xmacro) or
# C++ (cxx), a Rust or Python source, or a JSON, Markdown or gettext
# document (tarvex-catalog --help lists the formats, and refuses one it does
# not know when the step runs). It runs in the current source directory with the files as given
# relative to it, so that the document names no absolute path of the build
# machine, and again when a definition or registry file changes. A
# successful run prints nothing; a failing one, a definition file with an
# error, prints the diagnostics and leaves OUTPUT as it was. List OUTPUT in
# a target's sources (or a custom target's DEPENDS) for the step to run; a
# C++ target that includes a cxx header also links tarvex::errors and the
# generated tables. LINT and LINT_WARNINGS_OK put the files into the lint
# step of tarvex_generate's LINT calls of the registry, and the steps wait
# for it.
#
# Set TARVEX_CATALOG_EXECUTABLE to run another build of tarvex-catalog.

set(TARVEX_CATALOG_EXECUTABLE "" CACHE FILEPATH
    "tarvex-catalog to run instead of the tarvex::catalog target")

# The step that writes `output` in `format` from the absolute paths `defs`.
function(_tarvex_catalog_step output format registry defs depends lint_step)
  _tarvex_program(tool TARVEX_CATALOG_EXECUTABLE tarvex::catalog tarvex-catalog)
  set(tool_file "${tool}")
  if(TARGET "${tool}")
    set(tool_file "$<TARGET_FILE:${tool}>")
  endif()
  _tarvex_registry(registry registry_files "${registry}")
  file(RELATIVE_PATH registry_arg "${CMAKE_CURRENT_SOURCE_DIR}" "${registry}")
  if(registry_arg STREQUAL "")
    set(registry_arg .)
  endif()
  set(def_args "")
  foreach(def IN LISTS defs)
    file(RELATIVE_PATH rel "${CMAKE_CURRENT_SOURCE_DIR}" "${def}")
    list(APPEND def_args "${rel}")
  endforeach()
  # The linter's checks of where tarvex would write are for tarvex_generate's
  # step; an empty directory keeps them quiet here.
  set(rundir "${CMAKE_BINARY_DIR}/CMakeFiles/tarvex-catalog")
  file(MAKE_DIRECTORY "${rundir}")
  get_filename_component(output "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  _tarvex_check_path(OUTPUT "${output}")
  # The step writes beside OUTPUT first, and no build tool makes the
  # directory of a custom command's output for it.
  get_filename_component(outdir "${output}" DIRECTORY)
  file(MAKE_DIRECTORY "${outdir}")
  get_filename_component(name "${output}" NAME)
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tarvexCatalogRun.cmake")
  # Ninja checks a custom command's outputs again after it runs, so an output
  # left as it was spares what depends on it; Make would run the step again.
  set(ninja "$<OR:$<STREQUAL:${CMAKE_GENERATOR},Ninja>,$<STREQUAL:${CMAKE_GENERATOR},Ninja Multi-Config>>")
  list(JOIN def_args ", " listed)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${output}" "-DKEEP_UNCHANGED=${ninja}" -P "${script}" --
            "${tool_file}" "--format=${format}" "-R${registry_arg}" -C "${rundir}"
            ${def_args}
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    DEPENDS ${defs} ${registry_files} ${depends} ${tool} "${script}" ${lint_step}
    COMMENT "Listing the error codes of ${listed} as ${format} in ${name}"
    VERBATIM)
  set_source_files_properties("${output}" PROPERTIES GENERATED TRUE)
endfunction()

function(tarvex_catalog)
  cmake_parse_arguments(PARSE_ARGV 0 arg "LINT;LINT_WARNINGS_OK" "REGISTRY"
                        "OUTPUT;FORMAT;FILES;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvex_catalog: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required OUTPUT FORMAT FILES)
    if(NOT arg_${required})
      message(FATAL_ERROR "tarvex_catalog: ${required} is required")
    endif()
  endforeach()
  list(LENGTH arg_FORMAT nformats)
  list(LENGTH arg_OUTPUT noutputs)
  if(NOT nformats EQUAL noutputs)
    message(FATAL_ERROR "tarvex_catalog: ${nformats} FORMATs and ${noutputs} OUTPUTs: "
                        "give each OUTPUT its FORMAT")
  endif()
  set(defs "")
  foreach(def IN LISTS arg_FILES)
    get_filename_component(def "${def}" ABSOLUTE)
    _tarvex_check_path("definition file" "${def}")
    if(NOT EXISTS "${def}")
      message(FATAL_ERROR "tarvex_catalog: no definition file ${def}")
    endif()
    list(APPEND defs "${def}")
  endforeach()
  set(lint_step "")
  if(arg_LINT OR arg_LINT_WARNINGS_OK)
    _tarvex_registry(registry registry_files "${arg_REGISTRY}")
    _tarvex_lint_join(lint_step "${registry}" "${registry_files};${arg_DEPENDS}"
                      ${arg_LINT_WARNINGS_OK})
    if(lint_step STREQUAL "tarvex_lint")
      set_property(GLOBAL APPEND PROPERTY "_tarvex_lint_listed ${registry}" ${defs})
    else()
      set(args --werror)
      if(arg_LINT_WARNINGS_OK)
        set(args "")
      endif()
      _tarvex_lint_nowhere(nowhere)
      _tarvex_lint_own_step(${lint_step} "${registry}" "${nowhere}" "${args}" "${defs}"
                            "${registry_files};${arg_DEPENDS}")
    endif()
  endif()
  foreach(format output IN ZIP_LISTS arg_FORMAT arg_OUTPUT)
    _tarvex_catalog_step("${output}" "${format}" "${arg_REGISTRY}" "${defs}" "${arg_DEPENDS}"
                         "${lint_step}")
  endforeach()
endfunction()
