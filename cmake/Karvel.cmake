# Build helpers shared by every folder of the suite.
#
# Sources are collected by glob so that a new unit needs no edit of a shared
# list: each folder owns its files, and CONFIGURE_DEPENDS re-runs the glob.

# karvel_library(<target> DEPS <libs...>)
#   A static library of every .cpp/.h/.ui in the calling folder (tests excluded).
function(karvel_library target)
  cmake_parse_arguments(KL "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER _src EXCLUDE REGEX "/tests/")
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  if(_src)
    add_library(${target} STATIC ${_src})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${KL_DEPS})
  else()
    # A subsystem whose units are still to come.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${KL_DEPS})
  endif()
endfunction()

# karvel_program(<name> DEPS <libs...> VERSION <a.b.c.d>)
#   A program folder: its units form the library <name>_core (so that tests
#   reach them), main.cpp alone becomes the executable <name>, and tests/
#   becomes <name>_tests.
function(karvel_program name)
  cmake_parse_arguments(KP "" "VERSION" "DEPS" ${ARGN})
  string(TOLOWER ${name} _lower)
  karvel_library(${_lower}_core DEPS ${KP_DEPS})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  target_link_libraries(${name} PRIVATE ${_lower}_core)
  add_dependencies(${name} karvel_runtime_files)
  karvel_version_resource(${name} NAME ${name} VERSION ${KP_VERSION} DESCRIPTION "${name}")
  karvel_tests(${_lower}_tests DEPS ${_lower}_core)
  # Tests may start the program itself.
  if(TARGET ${_lower}_tests)
    add_dependencies(${_lower}_tests ${name})
  endif()
endfunction()

# karvel_tests(<target> DEPS <libs...>)
#   One GoogleTest executable of every .cpp in the folder's tests/ subfolder.
#   Discovery runs before the tests (not at build time), in the same
#   offscreen, temporary environment the tests themselves get.
function(karvel_tests target)
  cmake_parse_arguments(KT "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.ui)
  if(NOT _src)
    return()
  endif()
  add_executable(${target} ${_src})
  target_link_libraries(${target} PRIVATE ${KT_DEPS} karvel_testsupport GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    KARVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KARVEL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  add_dependencies(${target} karvel_runtime_files)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300)
endfunction()

# karvel_version_resource(<target> NAME <display name> VERSION <a.b.c.d>
#                         DESCRIPTION <text> [COMPANY <text>] [COPYRIGHT <text>])
#   Embeds the program's version information as a marked text block in the
#   executable itself, where the version-information reader finds it again
#   (for our own programs and for the stand-in main backup program alike).
function(karvel_version_resource target)
  cmake_parse_arguments(KV "" "NAME;VERSION;DESCRIPTION;COMPANY;COPYRIGHT;COMMENTS" "" ${ARGN})
  if(NOT KV_COMPANY)
    set(KV_COMPANY "Veltro Software")
  endif()
  if(NOT KV_COPYRIGHT)
    set(KV_COPYRIGHT "(c) 2006-2026 Veltro Software")
  endif()
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp)
  set(KV_TARGET ${target})
  string(MAKE_C_IDENTIFIER "${target}" KV_IDENT)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionResource.cpp.in ${_file} @ONLY)
  target_sources(${target} PRIVATE ${_file})
endfunction()

# karvel_icon_packs()
#   Every folder images/<group>-<style>/ of SVG files becomes the icon pack
#   bin/images/<group>-<style>.zip.
function(karvel_icon_packs)
  file(GLOB _dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*-*)
  set(_outs)
  foreach(_dir ${_dirs})
    if(NOT IS_DIRECTORY ${_dir})
      continue()
    endif()
    get_filename_component(_pack ${_dir} NAME)
    file(GLOB _svgs CONFIGURE_DEPENDS ${_dir}/*.svg)
    set(_names)
    foreach(_svg ${_svgs})
      get_filename_component(_n ${_svg} NAME)
      list(APPEND _names ${_n})
    endforeach()
    set(_zip ${KARVEL_BIN_DIR}/images/${_pack}.zip)
    add_custom_command(OUTPUT ${_zip}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KARVEL_BIN_DIR}/images
      COMMAND ${CMAKE_COMMAND} -E rm -f ${_zip}
      COMMAND ${CMAKE_COMMAND} -E tar cf ${_zip} --format=zip ${_names}
      WORKING_DIRECTORY ${_dir}
      DEPENDS ${_svgs}
      COMMENT "Icon pack ${_pack}.zip")
    list(APPEND _outs ${_zip})
  endforeach()
  add_custom_target(karvel_icon_packs DEPENDS ${_outs})
  add_dependencies(karvel_runtime_files karvel_icon_packs)
endfunction()

# karvel_catalogues()
#   Every po/<lang>/<domain>.po becomes bin/locale/<lang>/LC_MESSAGES/<domain>.mo.
function(karvel_catalogues)
  file(GLOB_RECURSE _pos CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.po)
  set(_outs)
  foreach(_po ${_pos})
    get_filename_component(_domain ${_po} NAME_WE)
    get_filename_component(_langdir ${_po} DIRECTORY)
    get_filename_component(_lang ${_langdir} NAME)
    set(_mo ${KARVEL_BIN_DIR}/locale/${_lang}/LC_MESSAGES/${_domain}.mo)
    add_custom_command(OUTPUT ${_mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KARVEL_BIN_DIR}/locale/${_lang}/LC_MESSAGES
      COMMAND ${MSGFMT_EXECUTABLE} --check -o ${_mo} ${_po}
      DEPENDS ${_po}
      COMMENT "Catalogue ${_lang}/${_domain}.mo")
    list(APPEND _outs ${_mo})
  endforeach()
  add_custom_target(karvel_catalogues DEPENDS ${_outs})
  add_dependencies(karvel_runtime_files karvel_catalogues)
endfunction()
