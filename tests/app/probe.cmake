# The probe application that the window tests run as a separate process.
if(TARGET app_window_test)
  add_executable(app_probe ${CMAKE_CURRENT_LIST_DIR}/probe_app.cpp)
  target_compile_options(app_probe PRIVATE -Wall -Wextra -Wpedantic)
  target_link_libraries(app_probe PRIVATE lumetra::framework)
  target_compile_definitions(app_window_test PRIVATE LUMETRA_PROBE="$<TARGET_FILE:app_probe>")
  add_dependencies(app_window_test app_probe)
endif()

# The application the render tests render.
if(TARGET app_render_test)
  add_executable(app_render_probe ${CMAKE_CURRENT_LIST_DIR}/render_probe.cpp)
  target_compile_options(app_render_probe PRIVATE -Wall -Wextra -Wpedantic)
  target_link_libraries(app_render_probe PRIVATE lumetra::framework)
  target_compile_definitions(app_render_test PRIVATE LUMETRA_RENDER_PROBE="$<TARGET_FILE:app_render_probe>")
  add_dependencies(app_render_test app_render_probe)
endif()

# A sketch under a name of its own, for the tests of the application's name.
if(TARGET app_appName_test)
  add_executable(nightjar ${CMAKE_CURRENT_LIST_DIR}/nightjar.cpp)
  target_compile_options(nightjar PRIVATE -Wall -Wextra -Wpedantic)
  target_link_libraries(nightjar PRIVATE lumetra::framework)
  target_compile_definitions(app_appName_test PRIVATE LUMETRA_NIGHTJAR="$<TARGET_FILE:nightjar>")
  add_dependencies(app_appName_test nightjar)
endif()
