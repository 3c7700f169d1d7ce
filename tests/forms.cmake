pelmora_add_qtest(tst_unit2 SOURCES tst_unit2.cpp LIBS pelmora_forms)
pelmora_add_qtest(tst_startup SOURCES tst_startup.cpp LIBS pelmora_forms)
pelmora_add_qtest(tst_filecommands SOURCES tst_filecommands.cpp LIBS pelmora_forms)
pelmora_add_qtest(tst_editcommands SOURCES tst_editcommands.cpp LIBS pelmora_forms)
