# Writes a help2man include file with each talvo command's own --help, so that the man page
# documents every option from the same table as the program does.
#   cmake -DTALVO=<program> -DOUTPUT=<file> -P Command_Help_Sections.cmake
execute_process(COMMAND ${TALVO} --help OUTPUT_VARIABLE _help RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${TALVO} --help failed: ${_rc}")
endif()
string(REGEX MATCHALL "\n  talvo [a-z]+ " _lines "${_help}")
set(_text "[COMMANDS]\n")
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "\n  talvo ([a-z]+) " "\\1" _command "${_line}")
  execute_process(COMMAND ${TALVO} ${_command} --help OUTPUT_VARIABLE _command_help RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${TALVO} ${_command} --help failed: ${_rc}")
  endif()
  # Kept as printed: no filling, backslashes and line-leading dots taken literally.
  string(REPLACE "\\" "\\e" _command_help "${_command_help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" _command_help "${_command_help}")
  string(APPEND _text ".SS ${_command}\n.nf\n${_command_help}.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${_text}")
