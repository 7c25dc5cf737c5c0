# An installation into a temporary prefix, and the Debian package made from
# the same rules: their files, checked with the desktop's own tools.
# lintian judges the package of a build with the hardening flags only.
add_test(NAME install COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh ${CMAKE_BINARY_DIR} ${PANEL_HARDENING})
set_tests_properties(install PROPERTIES LABELS install TIMEOUT 300)
