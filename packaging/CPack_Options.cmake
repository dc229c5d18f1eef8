# Per generator: the tarball is rooted like the package, so the files installed beside /usr
# (the service unit and its settings) land inside it.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
endif()
