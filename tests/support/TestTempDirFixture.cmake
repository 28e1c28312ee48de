# Each test program, and every tool it starts, gets a TMPDIR of its own under the build
# tree: <root>/<program>. A setup test empties them before any test of the fixture runs;
# a cleanup test, run after all of them (also with -j and after failures), fails when
# anything is left there (tests/support/TestTempDirs.cmake does both).
#   sv_test_temp_dirs(FIXTURE ROOT PROGRAMS...)
# The programs' tests then take ENVIRONMENT TMPDIR=<root>/<program> and
# FIXTURES_REQUIRED <fixture>.
function(sv_test_temp_dirs fixture root)
  set(script ${CMAKE_SOURCE_DIR}/tests/support/TestTempDirs.cmake)
  list(JOIN ARGN "," programs)
  add_test(NAME ${fixture}_prepare
           COMMAND ${CMAKE_COMMAND} -DMODE=prepare -DROOT=${root} -DPROGRAMS=${programs} -P ${script})
  add_test(NAME ${fixture}_left_empty COMMAND ${CMAKE_COMMAND} -DMODE=check -DROOT=${root} -P ${script})
  set_tests_properties(${fixture}_prepare PROPERTIES FIXTURES_SETUP ${fixture})
  set_tests_properties(${fixture}_left_empty PROPERTIES FIXTURES_CLEANUP ${fixture})
endfunction()
