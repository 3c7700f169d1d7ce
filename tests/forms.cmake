pelmora_add_qtest(tst_unit2 SOURCES tst_unit2.cpp LIBS pelmora_forms)
pelmora_add_qtest(tst_startup SOURCES tst_startup.cpp LIBS pelmora_forms)
pelmora_add_qtest(tst_filecommands SOURCES tst_filecommands.cpp LIBS pelmora_forms)
pelmora_add_qtest(tst_editcommands SOURCES tst_editcommands.cpp LIBS pelmora_forms)
pelmora_add_qtest(tst_backgroundopen SOURCES tst_backgroundopen.cpp LIBS pelmora_forms)
pelmora_add_qtest(tst_backgroundsave SOURCES tst_backgroundsave.cpp LIBS pelmora_forms)
# Printing to a CUPS queue of a private scheduler the suite starts.
pelmora_add_qtest(tst_cupsprinting SOURCES tst_cupsprinting.cpp LIBS pelmora_forms)
target_compile_definitions(tst_cupsprinting PRIVATE PELMORA_CUPS_QUEUE="${CMAKE_CURRENT_SOURCE_DIR}/cups_queue.sh")
