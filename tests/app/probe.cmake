# Programs that the app tests run as separate processes: lumetra_test_program(TEST NAME SOURCE
# DEFINE) builds NAME from SOURCE on the framework and hands its path to TEST as DEFINE.
function(lumetra_test_program test name source define)
  if(NOT TARGET ${test})
    return()
  endif()
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${source})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wpedantic)
  target_link_libraries(${name} PRIVATE lumetra::framework)
  target_compile_definitions(${test} PRIVATE ${define}="$<TARGET_FILE:${name}>")
  add_dependencies(${test} ${name})
endfunction()

# The probe application that the window tests run.
lumetra_test_program(app_window_test app_probe probe_app.cpp LUMETRA_PROBE)
# The application the render tests render.
lumetra_test_program(app_render_test app_render_probe render_probe.cpp LUMETRA_RENDER_PROBE)
# A sketch under a name of its own, for the tests of the application's name.
lumetra_test_program(app_appName_test nightjar nightjar.cpp LUMETRA_NIGHTJAR)
