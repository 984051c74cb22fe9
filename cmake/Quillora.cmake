# Build helpers shared by the subsystems, the tools and the tests.

# One static library per subsystem, named q_<name>, from every source under src/<name>.
# Sources under backend/x11 are left to the X11 back end's own rules.
function(quillora_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/src/${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/testing/")
  if(sources)
    add_library(q_${name} STATIC ${sources})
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
function(quillora_resources target list_file function)
  get_filename_component(list_dir ${list_file} DIRECTORY)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_data.cpp)
  set(dep ${CMAKE_CURRENT_BINARY_DIR}/${target}_data.d)
  add_custom_command(
    OUTPUT ${out}
    COMMAND resc ${list_file} ${out} --function ${function} --depfile ${dep}
    DEPENDS resc ${list_file}
    DEPFILE ${dep}
    COMMENT "Compiling resources ${list_file}"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_link_libraries(${target} PUBLIC q_platform)
endfunction()

# One GoogleTest program per subsystem from every source under tests/<name>,
# each test labelled with the subsystem's folder name.
function(quillora_tests name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE q_${name} q_testing ${ARG_DEPENDS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name}_tests PRIVATE
    QUILLORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLORA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/${name}/data")
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name} TIMEOUT 300
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
endfunction()
