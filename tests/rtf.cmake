# The RTF codec's tests.
pelmora_add_qtest(tst_rtfreader SOURCES tst_rtfreader.cpp LIBS pelmora_rtf)
