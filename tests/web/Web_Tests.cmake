# The web dashboard: `talvo watch --http` and `talvo dashboard` over HTTP, in headless chromium
# (driven by playwright-core from npm) and through a real mosquitto. Included from
# tests/CMakeLists.txt, so that the group's folder is found there. The tests start talvo watch,
# which binds receive ports 11000.., so they run one at a time with the other such groups.
find_program(PROMTOOL_PATH promtool)
find_program(NODE_PATH node)
find_program(NPM_PATH npm)
find_program(CHROMIUM_PATH chromium)
talvo_test_group(web LIBS talvo_cli talvo_web talvo_sim Qt6::Network MAIN support/Core_Test_Main.cpp
                 LOCK receive_ports)
set(_browser_dir ${CMAKE_CURRENT_BINARY_DIR}/web-browser)
target_sources(tests_web PRIVATE cli/Cli_Fixture.cpp cli/Mqtt_Broker.cpp)
target_include_directories(tests_web PRIVATE cli)
target_compile_definitions(tests_web PRIVATE
  TALVO_CLI_PATH="$<TARGET_FILE:talvo>" MOSQUITTO_PATH="${MOSQUITTO_PATH}" MOSQUITTO_SUB_PATH="${MOSQUITTO_SUB_PATH}"
  MOSQUITTO_PUB_PATH="${MOSQUITTO_PUB_PATH}" PROMTOOL_PATH="${PROMTOOL_PATH}" NODE_PATH="${NODE_PATH}" CHROMIUM_PATH="${CHROMIUM_PATH}"
  BROWSER_DRIVER="${_browser_dir}/driver.mjs" SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(tests_web talvo)

# playwright-core, exactly as package-lock.json pins it, into the build folder (no browser
# download: the tests use Debian's chromium). Installed again only when the lock file changes.
configure_file(web/browser/driver.mjs ${_browser_dir}/driver.mjs COPYONLY)
if(NPM_PATH)
  add_custom_command(
    OUTPUT ${_browser_dir}/node_modules/.package-lock.json
    COMMAND ${CMAKE_COMMAND} -E copy package.json package-lock.json ${_browser_dir}
    COMMAND ${NPM_PATH} ci --prefix ${_browser_dir} --no-audit --no-fund --ignore-scripts
    DEPENDS web/browser/package.json web/browser/package-lock.json
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/web/browser
    COMMENT "Installing playwright-core for the browser tests")
  add_custom_target(web_browser_modules DEPENDS ${_browser_dir}/node_modules/.package-lock.json)
  add_dependencies(tests_web web_browser_modules)
endif()
