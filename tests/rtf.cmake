# The RTF codec's tests.
pelmora_add_qtest(tst_rtfreader SOURCES tst_rtfreader.cpp LIBS pelmora_rtf)
pelmora_add_qtest(tst_rtffields SOURCES tst_rtffields.cpp LIBS pelmora_rtf)

# The fuzzer's seeds and regression files, replayed in the ordinary build.
pelmora_add_qtest(tst_fuzzreplay SOURCES fuzz/tst_fuzzreplay.cpp LIBS pelmora_rtf)
target_compile_definitions(tst_fuzzreplay PRIVATE PELMORA_FUZZ_DATA="${CMAKE_CURRENT_SOURCE_DIR}/fuzz")
# Each paragraph and character property read, through a style, written and read again.
pelmora_add_qtest(tst_rtfproperties SOURCES tst_rtfproperties.cpp LIBS pelmora_rtf)
# Tables: the grid of every row's edges, merged cells, and LibreOffice's reading of our copy.
pelmora_add_qtest(tst_rtftables SOURCES tst_rtftables.cpp LIBS pelmora_rtf)

# Nothing a file holds is dropped: deep groups, large pictures, sections,
# frames and shapes; LibreOffice's reading of our saved copies too.
pelmora_add_qtest(tst_rtfkeep SOURCES tst_rtfkeep.cpp LIBS pelmora_document)
target_compile_definitions(tst_rtfkeep PRIVATE PELMORA_REPRO="${PELMORA_REPRO}")
