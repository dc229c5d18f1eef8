# Each folder is a library whose headers are reached as "<folder>/Name.h". The include directory
# that gives them holds that folder alone (a link to it in the build tree), so that a target sees
# the headers of the targets it links and of no others: an include against the arrows between
# the folders fails to build, as a call against them fails to link.
#   talvo_folder_headers(<target> <folder> [PUBLIC|PRIVATE|INTERFACE])
function(talvo_folder_headers target folder)
  set(_scope PUBLIC)
  if(ARGN)
    set(_scope ${ARGN})
  endif()
  set(_root ${PROJECT_BINARY_DIR}/folders/${folder})
  if(NOT EXISTS ${_root}/${folder})
    file(MAKE_DIRECTORY ${_root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${_root}/${folder} SYMBOLIC RESULT _made)
    if(NOT _made EQUAL 0)
      # Where links cannot be made (Windows without the right to), the build still works, unchecked.
      message(WARNING "No link for ${folder}/ (${_made}): its users reach the whole source tree, and an "
                      "include against the arrows between the folders is not caught")
      set(_root ${PROJECT_SOURCE_DIR})
    endif()
  endif()
  target_include_directories(${target} ${_scope} ${_root})
endfunction()
