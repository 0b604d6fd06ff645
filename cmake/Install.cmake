include(GNUInstallDirs)
install(TARGETS quorvex5 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUORVEX_TDJSON} DESTINATION ${CMAKE_INSTALL_LIBDIR}/quorvex5)
install(FILES ${CMAKE_SOURCE_DIR}/resources/quorvex5.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/quorvex5-mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
