# kiv_module(Name [DEPS targets...]): a library from every .cpp in src/<Name>, public headers
# included as "<Name>/Header.h".
function(kiv_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${M_DEPS} Threads::Threads)
endfunction()

# kiv_tests(Name [DEPS targets...]): one GoogleTest program from every .cpp in tests/<Name>.
function(kiv_tests name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}Tests ${sources})
  target_include_directories(${name}Tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name}Tests PRIVATE ${name} ${T_DEPS} TestSupport GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name}Tests DISCOVERY_TIMEOUT 60)
endfunction()
include(GoogleTest)

# kiv_qml_module(target URI uri [qt_add_qml_module arguments...]): a QML module of version 1.0
# under qrc:/qt/qml. Its QML goes in compiled ahead to byte code, so a start compiles none of it;
# byte code alone keeps qmlcachegen's generated C++ out of our warnings.
function(kiv_qml_module target)
  cmake_parse_arguments(Q "" "URI" "" ${ARGN})
  string(REPLACE "." "/" path "${Q_URI}")
  set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
  qt_add_qml_module(${target}
    URI ${Q_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${path}
    ${Q_UNPARSED_ARGUMENTS})
endfunction()
