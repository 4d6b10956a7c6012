# The window, `corvalis`: built when the Qt window library is.
if(TARGET corvalis_ui)
  add_executable(corvalis
    gui_main.cpp
    ${PROJECT_SOURCE_DIR}/resources/corvalis.qrc
  )
  set_target_properties(corvalis PROPERTIES AUTORCC ON)
  target_link_libraries(corvalis PRIVATE corvalis_ui corvalis_warnings)

  install(TARGETS corvalis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/corvalis.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/corvalis.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/example.hexfield.Corvalis.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # The icon in every size resources/make_icon.sh draws, and as SVG.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()
