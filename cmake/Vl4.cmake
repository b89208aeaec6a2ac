# Helpers shared by the folders' CMakeLists.

# vl4_include_root(TARGET): the library's own include root, a folder in the
# build tree that holds only a link to the library's source folder under its
# path below src/, so its headers are included as "common/Tokenizer.h" or
# "platform/ui/Messages.h". A library sees its own headers and those of the
# libraries it links; an include of any other library's header fails to build.
function(vl4_include_root name)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(_root ${CMAKE_BINARY_DIR}/include/${name})
  get_filename_component(_parent ${_root}/${_rel} DIRECTORY)
  file(MAKE_DIRECTORY ${_parent})
  if(NOT EXISTS ${_root}/${_rel})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${_root}/${_rel} SYMBOLIC)
  endif()
  target_include_directories(${name} PUBLIC ${_root})
endfunction()

# vl4_library(NAME DEPS...): one static library from the .cpp files of the
# current folder, with its own include root (vl4_include_root).
function(vl4_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PKG" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${_srcs})
  vl4_include_root(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  foreach(_p IN LISTS ARG_PKG)
    pkg_check_modules(PKG_${_p} REQUIRED IMPORTED_TARGET ${_p})
    target_link_libraries(${name} PUBLIC PkgConfig::PKG_${_p})
  endforeach()
  target_compile_definitions(${name} PUBLIC VL4_VERSION_TEXT="${PROJECT_VERSION}")
endfunction()

# vl4_test(NAME SOURCES... DEPS ...): one GoogleTest program registered with ctest.
function(vl4_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vl4_test_support GTest::gtest GTest::gmock Qt6::Test)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Where the sources and the built programs are, for tests that run them.
  target_compile_definitions(${name} PRIVATE VL4_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             VL4_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()

macro(vl4_add_source_folders)
  file(GLOB _platform_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/src/platform/*)
  foreach(_d IN LISTS _platform_dirs)
    if(IS_DIRECTORY ${_d} AND EXISTS ${_d}/CMakeLists.txt)
      add_subdirectory(${_d})
    endif()
  endforeach()
  foreach(_f common widgets encoders engine practise timeline tools songfiles capture lyrapane mainwindow converter launcher aacenc)
    if(EXISTS ${PROJECT_SOURCE_DIR}/src/${_f}/CMakeLists.txt)
      add_subdirectory(${PROJECT_SOURCE_DIR}/src/${_f})
    endif()
  endforeach()
endmacro()

# vl4_forbid_widgets(TARGETS...): the libraries below the windows never reach Qt
# Widgets, not even through a library they use. Without it on their link line a
# widget header is not found either, so a wrong include fails the build.
function(_vl4_widget_path target seen out)
  get_target_property(_libs ${target} LINK_LIBRARIES)
  if(NOT _libs)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  foreach(_l IN LISTS _libs)
    if(_l STREQUAL "Qt6::Widgets" OR _l STREQUAL "Qt::Widgets" OR _l STREQUAL "vl4_widgets")
      set(${out} "${target} -> ${_l}" PARENT_SCOPE)
      return()
    endif()
    if(TARGET ${_l} AND _l MATCHES "^vl4_" AND NOT _l IN_LIST seen)
      list(APPEND seen ${_l})
      _vl4_widget_path(${_l} "${seen}" _sub)
      if(_sub)
        set(${out} "${target} -> ${_sub}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(vl4_forbid_widgets)
  foreach(_t IN LISTS ARGN)
    if(TARGET ${_t})
      _vl4_widget_path(${_t} "" _path)
      if(_path)
        message(FATAL_ERROR "${_t} must not use Qt Widgets: ${_path}")
      endif()
    endif()
  endforeach()
endfunction()
