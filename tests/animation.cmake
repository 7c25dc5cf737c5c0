find_package(GIF REQUIRED)
# Vudi: the frame store and its commands alone, then the window and its
# playback on a virtual line with the simulated panel on it.
panel_test(animation_model_tests
  SOURCES animation_state_test.cpp
  LIBS animation_model)

panel_test(animation_window_tests
  SOURCES animation_window_test.cpp animation_playback_test.cpp animation_files_window_test.cpp animation_dimming_test.cpp
          animation_fixture.h animation_scripted_dialogs.h gif_writer.h special_files.h
  LIBS animation_window animation_network sim_core Qt6::Test qt_test_app GIF::GIF
  LABELS threads)

# The file and its undo steps, without a window.
panel_test(animation_files_tests
  SOURCES animation_file_test.cpp animation_document_test.cpp
  LIBS animation_files)
# Recovery copies, written on a thread of their own.
panel_test(animation_recovery_tests
  SOURCES animation_recovery_store_test.cpp
  LIBS animation_files
  LABELS threads)

# Exports read back by their users' tools (the build's compiler, giflib),
# pictures imported.
panel_test(animation_export_tests
  SOURCES animation_export_test.cpp animation_import_test.cpp animation_round_trip_test.cpp
          animation_firmware_export_test.cpp animation_firmware_import_test.cpp animation_text_frames_test.cpp gif_writer.h
          run_program.h
  LIBS animation_files GIF::GIF)
target_compile_definitions(animation_export_tests PRIVATE CXX_COMPILER="${CMAKE_CXX_COMPILER}")

# The built program: files and exports on the command line, recovery after
# the process is killed.
panel_test(animation_process_tests
  SOURCES animation_process_test.cpp animation_fixture.h animation_scripted_dialogs.h
  LIBS animation_window sim_core Qt6::Test qt_test_app)
target_compile_definitions(animation_process_tests PRIVATE VUDI_PROGRAM="$<TARGET_FILE:vudi>")
add_dependencies(animation_process_tests vudi)
