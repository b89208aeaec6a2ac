# Helpers shared by the folders' CMakeLists.

# vl4_library(NAME DEPS...): one static library from the .cpp files of the
# current folder; the folder's parent (src/) is the include root, so headers
# are included as "common/Tokenizer.h", "platform/ui/Messages.h".
function(vl4_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PKG" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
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
  foreach(_f common encoders engine practise timeline tools songfiles capture lyrapane mainwindow converter launcher aacenc)
    if(EXISTS ${PROJECT_SOURCE_DIR}/src/${_f}/CMakeLists.txt)
      add_subdirectory(${PROJECT_SOURCE_DIR}/src/${_f})
    endif()
  endforeach()
endmacro()
