# The release record read from changelogs of the shapes Debian allows, and refused where the first
# entry has no version or date. Run: cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<folder> -P <this file>
include(${SOURCE_DIR}/cmake/Release_Record.cmake)

set(_failures 0)
function(expect name text version date error_pattern)
  set(_file ${WORK_DIR}/changelog-${name})
  file(WRITE ${_file} "${text}")
  talvo_changelog_release(${_file} _version _date _error)
  if(NOT _version STREQUAL version OR NOT _date STREQUAL date OR NOT _error MATCHES "${error_pattern}"
     OR (error_pattern STREQUAL "^$" AND NOT _error STREQUAL ""))
    message(SEND_ERROR "${name}: got version '${_version}', date '${_date}', error '${_error}'; "
                       "expected '${version}', '${date}', an error matching '${error_pattern}'")
    math(EXPR _count "${_failures} + 1")
    set(_failures ${_count} PARENT_SCOPE)
  endif()
endfunction()

set(_body "\n  * A change.\n\n")
set(_who " -- TALVO Link developers <talvo-link@talvo.example>")
expect(plain "talvo-link (2.0-1) stable; urgency=medium\n${_body}${_who}  Wed, 16 Dec 2026 08:00:00 +0000\n"
       "2.0" "2026-12-16" "^$")
# One-digit day; the date as written, whatever the zone.
expect(short-day "talvo-link (2.1-1) stable; urgency=low\n${_body}${_who}  Mon, 4 Jan 2027 23:30:00 -0500\n"
       "2.1" "2027-01-04" "^$")
# Epoch and Debian revision are not the release's version.
expect(epoch "talvo-link (1:2.1~rc1-3) unstable; urgency=medium\n${_body}${_who}  Tue, 30 Nov 2027 10:00:00 +0100\n"
       "2.1~rc1" "2027-11-30" "^$")
# The newest entry comes first; older entries do not count.
expect(two-entries
       "talvo-link (2.1-1) stable; urgency=medium\n${_body}${_who}  Fri, 05 Mar 2027 08:00:00 +0000\n\n\
talvo-link (2.0-1) stable; urgency=medium\n${_body}${_who}  Wed, 16 Dec 2026 08:00:00 +0000\n"
       "2.1" "2027-03-05" "^$")
expect(no-trailer "talvo-link (2.0-1) stable; urgency=medium\n${_body}" "" "" "no trailer line")
expect(bad-month "talvo-link (2.0-1) stable; urgency=medium\n${_body}${_who}  Wed, 16 Dez 2026 08:00:00 +0000\n"
       "" "" "not a date")
expect(no-date "talvo-link (2.0-1) stable; urgency=medium\n${_body}${_who}\n" "" "" "no RFC 5322 date")
expect(not-a-changelog "Version 2.0, released last week\n" "" "" "not an entry's heading")
expect(empty "" "" "" "has no entry")

# The packaging's own changelog has a release entry.
talvo_changelog_release(${SOURCE_DIR}/packaging/changelog _version _date _error)
if(NOT _error STREQUAL "" OR NOT _date MATCHES "^[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]$")
  message(SEND_ERROR "packaging/changelog: '${_version}' '${_date}' '${_error}'")
  math(EXPR _failures "${_failures} + 1")
endif()

if(_failures GREATER 0)
  message(FATAL_ERROR "${_failures} release record case(s) failed")
endif()
message(STATUS "release record: every case passed")
