# cmake --install: the binary, TDLib in the private library folder the binary looks in, the
# desktop entry and the MIME definitions.
install(TARGETS quorvex5 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUORVEX_TDJSON} DESTINATION ${QUORVEX_PRIVATE_LIB_DESTINATION})
install(FILES ${CMAKE_SOURCE_DIR}/resources/quorvex5.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/quorvex5-mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
