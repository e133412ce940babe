# ---- installation: the program with its resources, and its place on the desktop ----
# The program finds its resources folder beside its own file, so both go to one
# folder of their own; bin/tallymar links to it. The desktop entry, the statement
# file type and the icon let a file manager offer the program for statement files.
include(GNUInstallDirs)

set(APP_ICON ${CMAKE_BINARY_DIR}/packaging/tallymar.png)
add_executable(make_app_icon ${CMAKE_SOURCE_DIR}/tools/make_app_icon.cpp)
target_link_libraries(make_app_icon PRIVATE tallymar_gui)
add_custom_command(
  OUTPUT ${APP_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0
          $<TARGET_FILE:make_app_icon> ${APP_ICON} 256
  DEPENDS make_app_icon
  COMMENT "Drawing the desktop icon")
add_custom_target(tallymar_app_icon ALL DEPENDS ${APP_ICON})

set(TALLYMAR_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/tallymar)
install(TARGETS tallymar tallymar-desktop RUNTIME DESTINATION ${TALLYMAR_INSTALL_DIR})
install(DIRECTORY ${RESOURCES_OUT}/ DESTINATION ${TALLYMAR_INSTALL_DIR}/resources)
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tallymar\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(REMOVE \"\${link}\")
  file(CREATE_LINK \"../${TALLYMAR_INSTALL_DIR}/tallymar\" \"\${link}\" SYMBOLIC)
  message(STATUS \"Installing: \${link}\")")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/tallymar.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/tallymar-bank.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${APP_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
