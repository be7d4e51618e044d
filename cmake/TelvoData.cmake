# The data shipped with Telvo: the example rooms (examples/*.Par and *.Sur, with their source and
# receiver lists *.PcS and *.PcR, room materials *.Mat, jobs *.PcJ, set-ups *.Pck and the jobs'
# measured data *.MeasuredEx<job>; the measured seminar room with all its files), the global material library (examples/Material.Li8) and the
# directivity files (examples/DirFiles/).
# At build time they are staged beside the programs, in ${CMAKE_BINARY_DIR}/bin/, where a program
# of the build tree looks for them (each file copied only when it changed); installed, they go to
# share/telvo/. Either place is only ever read: at start the program copies what it needs into the
# user's own folders.

set(TELVO_DATA_STAGE ${CMAKE_BINARY_DIR}/bin)
set(TELVO_DATA_INSTALL share/telvo)

file(GLOB TELVO_SHIPPED_EXAMPLES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/examples/*.Par ${PROJECT_SOURCE_DIR}/examples/*.Sur
  ${PROJECT_SOURCE_DIR}/examples/*.PcS ${PROJECT_SOURCE_DIR}/examples/*.PcR
  ${PROJECT_SOURCE_DIR}/examples/*.Mat ${PROJECT_SOURCE_DIR}/examples/*.PcJ
  ${PROJECT_SOURCE_DIR}/examples/*.Pck ${PROJECT_SOURCE_DIR}/examples/*.MeasuredEx*
  # The measured seminar room ships whole: its own material library and the README with its
  # attribution and licence.
  ${PROJECT_SOURCE_DIR}/examples/SeminarRoom.*)
list(REMOVE_DUPLICATES TELVO_SHIPPED_EXAMPLES)
set(TELVO_SHIPPED_MATERIALS ${PROJECT_SOURCE_DIR}/examples/Material.Li8)
file(GLOB TELVO_SHIPPED_DIRFILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/DirFiles/*)

# Stages the files into <stage>/<folder>/ and installs them into <share/telvo>/<folder>/; the
# folder is made, and installed, also when it has no files.
set(TELVO_DATA_STAGED)
set(TELVO_DATA_FOLDERS)
function(telvo_ship_data FOLDER)
  foreach(Source IN LISTS ARGN)
    get_filename_component(Name ${Source} NAME)
    set(Dest ${TELVO_DATA_STAGE}/${FOLDER}/${Name})
    add_custom_command(OUTPUT ${Dest}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TELVO_DATA_STAGE}/${FOLDER}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${Source} ${Dest}
      DEPENDS ${Source}
      COMMENT "Staging ${FOLDER}/${Name}"
      VERBATIM)
    list(APPEND TELVO_DATA_STAGED ${Dest})
  endforeach()
  install(DIRECTORY DESTINATION ${TELVO_DATA_INSTALL}/${FOLDER})
  if(ARGN)
    install(FILES ${ARGN} DESTINATION ${TELVO_DATA_INSTALL}/${FOLDER})
  endif()
  list(APPEND TELVO_DATA_FOLDERS ${TELVO_DATA_STAGE}/${FOLDER})
  set(TELVO_DATA_STAGED ${TELVO_DATA_STAGED} PARENT_SCOPE)
  set(TELVO_DATA_FOLDERS ${TELVO_DATA_FOLDERS} PARENT_SCOPE)
endfunction()

telvo_ship_data(Examples ${TELVO_SHIPPED_EXAMPLES})
telvo_ship_data(Materials ${TELVO_SHIPPED_MATERIALS})
telvo_ship_data(DirFiles ${TELVO_SHIPPED_DIRFILES})

# The formula colouring lies at the top of the shipped data; the program copies it into the
# common data folder.
set(TELVO_FORMULA_LEXER ${PROJECT_SOURCE_DIR}/parameters/TelvoFormulaExpressions.LXL)
add_custom_command(OUTPUT ${TELVO_DATA_STAGE}/TelvoFormulaExpressions.LXL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TELVO_FORMULA_LEXER} ${TELVO_DATA_STAGE}/TelvoFormulaExpressions.LXL
  DEPENDS ${TELVO_FORMULA_LEXER}
  VERBATIM)
list(APPEND TELVO_DATA_STAGED ${TELVO_DATA_STAGE}/TelvoFormulaExpressions.LXL)
install(FILES ${TELVO_FORMULA_LEXER} DESTINATION ${TELVO_DATA_INSTALL})

add_custom_target(telvo_data ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TELVO_DATA_FOLDERS}
  DEPENDS ${TELVO_DATA_STAGED}
  COMMENT "Shipped data in ${TELVO_DATA_STAGE}"
  VERBATIM)
