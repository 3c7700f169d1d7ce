pelmora_add_qtest(tst_shortcutrouter SOURCES tst_shortcutrouter.cpp LIBS pelmora_platform)
pelmora_add_qtest(tst_jpegimage SOURCES tst_jpegimage.cpp data/jpeg/jpeg.qrc LIBS pelmora_platform)
pelmora_add_qtest(tst_accesskeys SOURCES tst_accesskeys.cpp LIBS pelmora_platform)
pelmora_add_qtest(tst_guard SOURCES tst_guard.cpp LIBS pelmora_platform)
