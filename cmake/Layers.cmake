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
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${_root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${_scope} ${_root})
endfunction()
