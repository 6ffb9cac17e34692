# A library of the framework's own that the framework loads on first use (utils/functionTable.h),
# so that a heavy dependency is mapped only by programs that need it:
#   lumetra_on_demand_library(NAME SOURCE file PKG_MODULES module... [LIBRARIES library...])
# builds liblumetra_NAME.so from `file` against the pkg-config modules (only its table function
# exported), has the framework built after it, tells the framework where the library is installed
# from the program's own folder, where the build made it and where it is installed
# (LUMETRA_<NAME>_LIBRARY_FROM_PROGRAM, from $ORIGIN: the program's folder, LUMETRA_<NAME>_LIBRARY_BUILT and
# LUMETRA_<NAME>_LIBRARY_INSTALLED, the paths its loader tries in order) and installs it. The
# first lets an installed program under any prefix find it, with no search path set; the last
# serves programs of their own built against an installed framework.
function(lumetra_on_demand_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SOURCE" "PKG_MODULES;LIBRARIES")
  string(TOUPPER ${name} upper)
  set(target lumetra_${name})
  pkg_check_modules(LUMETRA_${upper}_MODULES REQUIRED IMPORTED_TARGET ${arg_PKG_MODULES})
  add_library(${target} MODULE ${arg_SOURCE})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/framework)
  target_link_libraries(${target} PRIVATE PkgConfig::LUMETRA_${upper}_MODULES ${arg_LIBRARIES})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_dependencies(lumetra_framework ${target})
  file(RELATIVE_PATH from_program ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/lumetra)
  target_compile_definitions(lumetra_framework PRIVATE
    LUMETRA_${upper}_LIBRARY_FROM_PROGRAM="$ORIGIN/${from_program}/$<TARGET_FILE_NAME:${target}>"
    LUMETRA_${upper}_LIBRARY_BUILT="$<TARGET_FILE:${target}>"
    LUMETRA_${upper}_LIBRARY_INSTALLED="${CMAKE_INSTALL_FULL_LIBDIR}/lumetra/$<TARGET_FILE_NAME:${target}>")
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/lumetra COMPONENT lumetra)
endfunction()
