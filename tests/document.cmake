pelmora_add_qtest(tst_rtfwriter SOURCES tst_rtfwriter.cpp LIBS pelmora_document)
pelmora_add_qtest(tst_documentfile SOURCES tst_documentfile.cpp LIBS pelmora_document)
pelmora_add_qtest(tst_corpus SOURCES tst_corpus.cpp LIBS pelmora_document)
# The command-line tool is tested through its process.
if(TARGET pelmora-rtf)
    add_dependencies(tst_documentfile pelmora-rtf)
    target_compile_definitions(tst_documentfile PRIVATE PELMORA_RTF_TOOL="$<TARGET_FILE:pelmora-rtf>")
endif()
# Our saved files as LibreOffice reads them, against the originals.
pelmora_add_qtest(tst_interop SOURCES tst_interop.cpp LIBS pelmora_document)
target_compile_definitions(tst_interop PRIVATE PELMORA_REPRO="${PELMORA_REPRO}")
set_tests_properties(tst_interop PROPERTIES LABELS interop)
# The text made straight from the reader, against the loaded document's.
pelmora_add_qtest(tst_textstream SOURCES tst_textstream.cpp LIBS pelmora_document)
target_compile_definitions(tst_textstream PRIVATE PELMORA_REPRO="${PELMORA_REPRO}"
    PELMORA_FUZZ_DATA="${CMAKE_CURRENT_SOURCE_DIR}/fuzz")
