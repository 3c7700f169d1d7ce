# The program's desktop entries and command line.
if(TARGET pelmora AND UNIX AND NOT APPLE)
    add_test(NAME desktop_entries COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/desktop_entries.sh
             ${PROJECT_SOURCE_DIR}/resources ${PROJECT_VERSION} $<TARGET_FILE:pelmora>)
endif()
if(UNIX)
    add_test(NAME run_builds_install COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/run_builds_install.sh ${PROJECT_SOURCE_DIR})
endif()
