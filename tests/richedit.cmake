pelmora_add_qtest(tst_richedit SOURCES tst_richedit.cpp LIBS pelmora_richedit)
pelmora_add_qtest(tst_unit3 SOURCES tst_unit3.cpp LIBS pelmora_forms)
pelmora_add_qtest(tst_printing SOURCES tst_printing.cpp LIBS pelmora_richedit)
pelmora_add_qtest(tst_longlayout SOURCES tst_longlayout.cpp LIBS pelmora_richedit)
