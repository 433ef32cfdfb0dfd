# Lays out the release folder NAME under STAGE (the programs, the MASM32
# template as the Kiln.txt that works at once, and FILES below SOURCE_DIR in
# their own layout) and packs it into ARCHIVE. Run by the release_archive target.
file(REMOVE_RECURSE ${STAGE})
set(folder ${STAGE}/${NAME})
file(MAKE_DIRECTORY ${folder})
foreach(program IN LISTS PROGRAMS)
  file(COPY ${program} DESTINATION ${folder})
endforeach()
configure_file(${SOURCE_DIR}/examples/templates/masm32/Kiln.txt ${folder}/Kiln.txt COPYONLY)
foreach(file IN LISTS FILES)
  get_filename_component(where ${file} DIRECTORY)
  file(COPY ${SOURCE_DIR}/${file} DESTINATION ${folder}/${where})
endforeach()
get_filename_component(archiveFolder ${ARCHIVE} DIRECTORY)
file(MAKE_DIRECTORY ${archiveFolder})
file(REMOVE ${ARCHIVE})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ARCHIVE} --format=zip ${NAME}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not pack ${ARCHIVE}")
endif()
