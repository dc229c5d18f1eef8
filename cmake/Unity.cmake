# Parsing Qt's and the standard library's headers is most of a source's compile time, so sources
# are compiled in batches: every target's sources become a few batch files that include them.
# A source's anonymous namespace then stays its own batch's, so two sources of one target may not
# give one name two meanings there (the build says so when they do). The package build compiles
# every source on its own, which checks that each includes what it uses.
if(TALVO_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TALVO_UNITY_BATCH})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Test fixtures sit in anonymous namespaces; in a batch file the tests derived from them look
    # like a header's classes with internal bases, which GCC warns about though nothing is shared.
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()
