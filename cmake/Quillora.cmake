# Build helpers shared by the subsystems, the tools and the tests.

# Precompiled headers. Nine tenths of what a source file makes the compiler read are standard
# headers (and GoogleTest's in the tests): with QUILLORA_PCH they are compiled once per build into
# a precompiled header every library and test program reuses. Only system headers go in, never
# our own. It is for builds from scratch (CI turns it on through the QUILLORA_PCH environment
# variable); everyday builds leave it off, because a compiler cache cannot share the objects of
# a precompiled header between build folders or across a rebuild of the header.
set(pch_default OFF)
if("$ENV{QUILLORA_PCH}")
  set(pch_default ON)
endif()
option(QUILLORA_PCH "Precompile the standard and GoogleTest headers" ${pch_default})
set(QUILLORA_STD_HEADERS
  <algorithm> <array> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
  <string_view> <unordered_map> <utility> <vector>)

# Unity builds: a library's or test program's sources compiled eight to a unit. On two cores a
# build from scratch spends most of its time reading the same headers (and loading the same
# precompiled header) once per source; in batches it reads them an eighth as often. The sources
# of one library or program must therefore not define two different things of one name at file
# scope, even in anonymous namespaces.
option(QUILLORA_UNITY_TESTS "Compile the test programs' sources in batches" ON)
option(QUILLORA_UNITY_LIBS "Compile the subsystems' sources in batches" ON)
# In a unit of several sources, a type of one source's anonymous namespace used in a class of
# another is no fault of either: GCC's warning about it is only noise there.
set(QUILLORA_UNITY_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)

# The target that owns a precompiled header: an empty object library compiled with the flags of
# the targets that reuse it (the global flags plus those of the given libraries and options).
function(quillora_pch_owner target)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBRARIES;OPTIONS" ${ARGN})
  set(empty ${CMAKE_BINARY_DIR}/${target}.cpp)
  if(NOT EXISTS ${empty})
    file(WRITE ${empty} "// Compiled only to make the precompiled header of ${target}.\n")
  endif()
  add_library(${target} OBJECT ${empty})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
  target_compile_options(${target} PRIVATE ${ARG_OPTIONS})
  target_precompile_headers(${target} PRIVATE ${ARG_HEADERS})
endfunction()

# Lets a target reuse the standard headers' precompiled header.
function(quillora_use_std_pch target)
  if(QUILLORA_PCH)
    if(NOT TARGET q_pch_std)
      quillora_pch_owner(q_pch_std HEADERS ${QUILLORA_STD_HEADERS})
    endif()
    target_precompile_headers(${target} REUSE_FROM q_pch_std)
  endif()
endfunction()

# One static library per subsystem, named q_<name>, from every source under src/<name>.
# Sources under backend/x11 are left to the X11 back end's own rules.
function(quillora_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/src/${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/testing/")
  if(sources)
    add_library(q_${name} STATIC ${sources})
    set_target_properties(q_${name} PROPERTIES UNITY_BUILD ${QUILLORA_UNITY_LIBS} UNITY_BUILD_BATCH_SIZE 8)
    if(QUILLORA_UNITY_LIBS)
      target_compile_options(q_${name} PRIVATE ${QUILLORA_UNITY_OPTIONS})
    endif()
    quillora_use_std_pch(q_${name})
    target_include_directories(q_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    if(EXISTS ${dir}/include)
      target_include_directories(q_${name} PUBLIC ${dir}/include)
    endif()
    target_link_libraries(q_${name} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(q_${name} INTERFACE)
    target_include_directories(q_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(q_${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# Compiles a resource list into a static library holding the table of resources.
# The library's function (given by name) registers the table with the platform.
# GENERATED is the folder of the list's "@/" files, made by the targets in DEPENDS.
function(quillora_resources target list_file function)
  cmake_parse_arguments(ARG "" "GENERATED" "DEPENDS" ${ARGN})
  get_filename_component(list_dir ${list_file} DIRECTORY)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_data.cpp)
  set(dep ${CMAKE_CURRENT_BINARY_DIR}/${target}_data.d)
  set(generated)
  if(ARG_GENERATED)
    set(generated --generated ${ARG_GENERATED})
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND resc ${list_file} ${out} --function ${function} --depfile ${dep} ${generated}
    DEPENDS resc ${list_file} ${ARG_DEPENDS}
    DEPFILE ${dep}
    COMMENT "Compiling resources ${list_file}"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_link_libraries(${target} PUBLIC q_platform)
endfunction()

# One GoogleTest program per subsystem from every source under tests/<name>, each test
# labelled with the subsystem's folder name. Sources matching EXCLUDE (a regex) are left to a
# program of their own (see quillora_test_program); SHARDS and COST as there.
function(quillora_tests name)
  cmake_parse_arguments(ARG "" "EXCLUDE;SHARDS;COST" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    return()
  endif()
  set(options)
  foreach(option SHARDS COST)
    if(ARG_${option})
      list(APPEND options ${option} ${ARG_${option}})
    endif()
  endforeach()
  quillora_test_program(${name}_tests ${name} SOURCES ${sources} DEPENDS ${ARG_DEPENDS} ${options})
endfunction()

# A test program of a subsystem from the given sources; LABELS adds labels beside the
# subsystem's own, and SERIAL keeps its tests from running beside any other.
#
# The whole run starts each program once: a test named after the program runs all its cases in
# one process (starting a process per case costs more than most cases do). SHARDS splits a long
# program into that many processes (GoogleTest's sharding, tests <program>.<i>of<n>) so that
# the run's processors share it; COST is the seconds the program (all shards) takes, which
# orders a parallel run longest first. Each case is also a test of its own, labelled "case" and
# named Suite.Case, for running one alone (`ctest -R Suite.Case`); the whole run leaves those
# out (`ctest -LE case`, as scripts/test.sh runs it).
function(quillora_test_program target name)
  cmake_parse_arguments(ARG "SERIAL" "SHARDS;COST" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE q_${name} q_testing ${ARG_DEPENDS} GTest::gtest GTest::gmock)
  # The tests' own code is compiled with light optimisation (the libraries they test keep the
  # build's): at -O2 the expanded test macros take half as long again to compile, for no gain.
  set(test_options $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>)
  target_compile_options(${target} PRIVATE ${test_options})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${QUILLORA_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
  if(QUILLORA_UNITY_TESTS)
    target_compile_options(${target} PRIVATE ${QUILLORA_UNITY_OPTIONS})
  endif()
  if(QUILLORA_PCH)
    if(NOT TARGET q_pch_tests)
      quillora_pch_owner(q_pch_tests HEADERS ${QUILLORA_STD_HEADERS} <gtest/gtest.h> <gmock/gmock.h>
                         LIBRARIES GTest::gtest GTest::gmock OPTIONS ${test_options})
    endif()
    target_precompile_headers(${target} REUSE_FROM q_pch_tests)
  endif()
  target_compile_definitions(${target} PRIVATE
    QUILLORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLORA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/${name}/data")
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  # One case alone: its limit is the case's own.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS case TIMEOUT 300 RUN_SERIAL ${serial}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  # The whole program: each case keeps its limit of 300 s through the program's own alarm
  # (TestMain.cpp), which names the case that ran past it; the process as a whole gets more.
  set(shards 1)
  if(ARG_SHARDS)
    set(shards ${ARG_SHARDS})
  endif()
  set(cost 10)
  if(ARG_COST)
    set(cost ${ARG_COST})
  endif()
  math(EXPR shard_cost "${cost} / ${shards}")
  set(labels ${name} ${ARG_LABELS})
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    if(shards EQUAL 1)
      set(test ${target})
    else()
      math(EXPR number "${index} + 1")
      set(test ${target}.${number}of${shards})
    endif()
    add_test(NAME ${test} COMMAND ${target} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(${test} PROPERTIES
      LABELS "${labels}"
      TIMEOUT 3600
      RUN_SERIAL ${serial}
      COST ${shard_cost}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# The toolbar pictures: one SVG per command written from resources/toolbar/Recipes.txt, the
# strip of them rendered by rsvg-convert at 1×, 1.5× and 2×, then each packed into a palette PNG
# with our own quantizer. Makes out/ToolbarImages.png (24-pixel pictures), ToolbarImages36.png and
# ToolbarImages48.png (the same drawn for finer screens), out/ImageCommands.bin,
# out/Standins.txt, the SVGs under out/svg and the review sheet out/ToolbarReview.png; the target
# is toolbar_images.
function(quillora_toolbar_images out)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  set(src ${CMAKE_SOURCE_DIR}/resources/toolbar)
  set(script ${CMAKE_SOURCE_DIR}/tools/toolbar/toolbar_svgs.py)
  add_executable(pack_toolbar ${CMAKE_SOURCE_DIR}/tools/toolbar/pack_toolbar.cpp)
  target_link_libraries(pack_toolbar PRIVATE q_framework)
  add_custom_command(
    OUTPUT ${out}/Strip.svg ${out}/ImageCommands.bin ${out}/Standins.txt
    COMMAND Python3::Interpreter ${script} ${src}/Recipes.txt ${src}/ImageCommands.txt ${out}
    DEPENDS ${script} ${src}/Recipes.txt ${src}/ImageCommands.txt
    COMMENT "Writing the toolbar pictures"
    VERBATIM)
  add_custom_command(
    OUTPUT ${out}/Strip.png
    COMMAND ${RSVG_CONVERT} -b white ${out}/Strip.svg -o ${out}/Strip.png
    DEPENDS ${out}/Strip.svg
    COMMENT "Rendering the toolbar pictures"
    VERBATIM)
  add_custom_command(
    OUTPUT ${out}/ToolbarImages.png ${out}/ToolbarReview.png
    COMMAND pack_toolbar ${out}/Strip.png ${out}/ToolbarImages.png ${out}/ToolbarReview.png
    DEPENDS pack_toolbar ${out}/Strip.png
    COMMENT "Packing the toolbar pictures"
    VERBATIM)
  set(sets)
  foreach(scale 36:1.5 48:2)
    string(REPLACE ":" ";" parts ${scale})
    list(GET parts 0 size)
    list(GET parts 1 zoom)
    add_custom_command(
      OUTPUT ${out}/ToolbarImages${size}.png
      COMMAND ${RSVG_CONVERT} -b white -z ${zoom} ${out}/Strip.svg -o ${out}/Strip${size}.png
      COMMAND pack_toolbar ${out}/Strip${size}.png ${out}/ToolbarImages${size}.png
      DEPENDS pack_toolbar ${out}/Strip.svg
      COMMENT "Rendering and packing the ${size}-pixel toolbar pictures"
      VERBATIM)
    list(APPEND sets ${out}/ToolbarImages${size}.png)
  endforeach()
  add_custom_target(toolbar_images DEPENDS ${out}/ToolbarImages.png ${sets} ${out}/ImageCommands.bin ${out}/Standins.txt)
endfunction()

# The shared glyph strip: resources/pictures/SharedGlyphs.txt written as out/SharedGlyphs.png by
# tools/glyphs/draw_glyphs.py; the target is shared_glyphs.
function(quillora_shared_glyphs out)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(script ${CMAKE_SOURCE_DIR}/tools/glyphs/draw_glyphs.py)
  set(source ${CMAKE_SOURCE_DIR}/resources/pictures/SharedGlyphs.txt)
  add_custom_command(
    OUTPUT ${out}/SharedGlyphs.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND Python3::Interpreter ${script} ${source} ${out}/SharedGlyphs.png
    DEPENDS ${script} ${source}
    COMMENT "Drawing the shared glyph strip"
    VERBATIM)
  add_custom_target(shared_glyphs DEPENDS ${out}/SharedGlyphs.png)
endfunction()

# The pictures of the two-sided printing dialogs, the About box and the program's icon: each SVG
# under resources/pictures/printing (or .../about, .../icons) rendered by rsvg-convert to a PNG of
# the same name under out/printing (or out/about, out/icons); the dialogs' pictures (printing and
# about) also at 1.5× and 2× as <name>_150.png and <name>_200.png, for finer screens. The target
# is printing_pictures.
function(quillora_printing_pictures out)
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  set(pngs)
  foreach(folder printing about icons)
    file(GLOB svgs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/pictures/${folder}/*.svg)
    foreach(svg ${svgs})
      get_filename_component(name ${svg} NAME_WE)
      set(renders ${out}/${folder}/${name}.png)
      set(commands COMMAND ${RSVG_CONVERT} ${svg} -o ${out}/${folder}/${name}.png)
      if(NOT folder STREQUAL "icons")
        foreach(percent 150 200)
          math(EXPR whole "${percent} / 100")
          math(EXPR part "${percent} % 100")
          list(APPEND renders ${out}/${folder}/${name}_${percent}.png)
          list(APPEND commands COMMAND ${RSVG_CONVERT} -z ${whole}.${part} ${svg} -o ${out}/${folder}/${name}_${percent}.png)
        endforeach()
      endif()
      add_custom_command(
        OUTPUT ${renders}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/${folder}
        ${commands}
        DEPENDS ${svg}
        COMMENT "Rendering ${name}.png"
        VERBATIM)
      list(APPEND pngs ${renders})
    endforeach()
  endforeach()
  add_custom_target(printing_pictures DEPENDS ${pngs})
endfunction()

# The spellchecker's priority words (resource PRIORITYWORDS_9): SCOWL's size-10 and size-20 English
# lists, front-coded by tools/zlx/priority_words.py into out/PriorityWords9.txt; the target is
# priority_words.
function(quillora_priority_words out)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(script ${CMAKE_SOURCE_DIR}/tools/zlx/priority_words.py)
  set(scowl /usr/share/dict/scowl)
  set(lists ${scowl}/english-words.10 ${scowl}/english-words.20 ${scowl}/american-words.10
            ${scowl}/american-words.20 ${scowl}/english-upper.10)
  set(present)
  foreach(list ${lists})
    if(EXISTS ${list})
      list(APPEND present ${list})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${out}/PriorityWords9.txt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND Python3::Interpreter ${script} ${out}/PriorityWords9.txt ${lists}
    DEPENDS ${script} ${present}
    COMMENT "Writing the spellchecker's priority words"
    VERBATIM)
  add_custom_target(priority_words DEPENDS ${out}/PriorityWords9.txt)
endfunction()

# AutoCorrect's built-in lists: the reviewable sources under resources/autocorrect, front-coded
# by tools/autocorrect/front_code.py into out/autocorrect; the target is autocorrect_lists.
function(quillora_autocorrect_lists out)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(script ${CMAKE_SOURCE_DIR}/tools/autocorrect/front_code.py)
  file(GLOB lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/autocorrect/*.txt)
  set(outputs)
  foreach(list ${lists})
    get_filename_component(name ${list} NAME)
    list(APPEND outputs ${out}/autocorrect/${name})
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${script} ${out}/autocorrect ${lists}
    DEPENDS ${script} ${lists}
    COMMENT "Front-coding the AutoCorrect lists"
    VERBATIM)
  add_custom_target(autocorrect_lists DEPENDS ${outputs})
endfunction()

# The Overused Words checker's English word groups (tools/overused/word_groups.py): the
# inflected forms from the Debian hunspell en_US dictionary expanded by unmunch (hunspell-tools)
# with our irregular forms, and our homophones; the target is overused_words.
function(quillora_overused_words out)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(script ${CMAKE_SOURCE_DIR}/tools/overused/word_groups.py)
  set(sources ${CMAKE_SOURCE_DIR}/resources/overused)
  set(dic /usr/share/hunspell/en_US.dic)
  set(aff /usr/share/hunspell/en_US.aff)
  find_program(UNMUNCH_PROGRAM unmunch)
  if(NOT UNMUNCH_PROGRAM)
    message(WARNING "unmunch (hunspell-tools) not found: the inflected forms hold the irregular forms only")
    set(UNMUNCH_PROGRAM unmunch)
  endif()
  set(present)
  foreach(file ${dic} ${aff})
    if(EXISTS ${file})
      list(APPEND present ${file})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${out}/InflectedForms9.txt
    COMMAND Python3::Interpreter ${script} inflected ${out}/InflectedForms9.txt ${dic} ${aff}
            ${sources}/IrregularForms_9.txt ${UNMUNCH_PROGRAM}
    DEPENDS ${script} ${sources}/IrregularForms_9.txt ${present}
    COMMENT "Writing the English inflected forms"
    VERBATIM)
  add_custom_command(
    OUTPUT ${out}/Homophones9.txt
    COMMAND Python3::Interpreter ${script} groups ${out}/Homophones9.txt ${sources}/Homophones_9.txt
    DEPENDS ${script} ${sources}/Homophones_9.txt
    COMMENT "Writing the English homophones"
    VERBATIM)
  add_custom_target(overused_words DEPENDS ${out}/InflectedForms9.txt ${out}/Homophones9.txt)
endfunction()

# The help pages (resources/help, flat) copied as they are into OUT, where a program run from the
# build folder finds them (ProgramDataFolder + "help/en/help/"); the target is help_pages.
function(quillora_help_pages out)
  file(GLOB pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/help/*)
  set(outputs)
  foreach(page ${pages})
    get_filename_component(name ${page} NAME)
    add_custom_command(
      OUTPUT ${out}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${page} ${out}/${name}
      DEPENDS ${page}
      VERBATIM)
    list(APPEND outputs ${out}/${name})
  endforeach()
  add_custom_target(help_pages ALL DEPENDS ${outputs})
endfunction()
