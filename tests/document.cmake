pelmora_add_qtest(tst_rtfwriter SOURCES tst_rtfwriter.cpp LIBS pelmora_rtf Qt6::Gui)
