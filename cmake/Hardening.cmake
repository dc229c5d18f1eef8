# The hardening a distribution builds its packages with: fortified C library calls, stack
# protector, read-only relocations bound at start (RELRO, BIND_NOW) and position-independent
# programs. The programs read datagrams from the network. On for the package build
# (TALVO_HARDEN); the flags come from dpkg-buildflags where it exists, else the same by hand.
option(TALVO_HARDEN "Build with the distribution's hardening flags, as packages are" OFF)

if(TALVO_HARDEN)
  if(TALVO_SANITIZE)
    message(FATAL_ERROR "TALVO_HARDEN and TALVO_SANITIZE do not go together (fortify and sanitizers)")
  endif()
  find_program(TALVO_DPKG_BUILDFLAGS dpkg-buildflags)
  if(TALVO_DPKG_BUILDFLAGS)
    # Every hardening feature, BIND_NOW included; the user's own options after it still count.
    set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}")
    foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
      # Run from the source folder: its path in the debug information becomes ".".
      execute_process(COMMAND ${TALVO_DPKG_BUILDFLAGS} --get ${_kind}
                      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _flags
                      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(_flags UNIX_COMMAND "${_flags}")
      # Optimisation and debug information stay the build type's.
      list(FILTER _flags EXCLUDE REGEX "^-O[0-9sgz]?$|^-g[0-9]?$")
      set(_talvo_hardening_${_kind} ${_flags})
    endforeach()
    add_compile_options(${_talvo_hardening_CPPFLAGS} ${_talvo_hardening_CXXFLAGS})
    add_link_options(${_talvo_hardening_LDFLAGS})
  elseif(NOT MSVC)
    add_compile_options(-D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security)
    if(NOT APPLE AND NOT WIN32)
      add_link_options(LINKER:-z,relro LINKER:-z,now)
    endif()
  endif()
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
