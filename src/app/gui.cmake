# The window, `corvalis`: built when the Qt window library is.
if(TARGET corvalis_ui)
  add_executable(corvalis
    gui_main.cpp
    ${PROJECT_SOURCE_DIR}/resources/corvalis.qrc
  )
  set_target_properties(corvalis PROPERTIES AUTORCC ON)
  target_link_libraries(corvalis PRIVATE corvalis_ui corvalis_warnings)

  install(TARGETS corvalis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/resources/corvalis.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/corvalis.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
endif()
