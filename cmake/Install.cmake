# cmake --install: the binary, TDLib in the private library folder the binary looks in, the
# desktop entry, the AppStream metainfo, the app's icon in the hicolor theme and the MIME
# definitions.
install(TARGETS quorvex5 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUORVEX_TDJSON} DESTINATION ${QUORVEX_PRIVATE_LIB_DESTINATION})
install(FILES ${CMAKE_SOURCE_DIR}/resources/quorvex5.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/quorvex5-mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${CMAKE_SOURCE_DIR}/resources/quorvex5.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME org.quorvex.Quorvex5.metainfo.xml)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/quorvex5.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
