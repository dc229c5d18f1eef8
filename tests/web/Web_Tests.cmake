# The web dashboard: `talvo watch --http` and `talvo dashboard` over HTTP, in headless chromium
# (driven by playwright-core from npm) and through a real mosquitto. Included from
# tests/CMakeLists.txt, so that the group's folder is found there. The tests start talvo watch,
# which binds receive ports 11000.., so they get a network of their own (or the lock).
find_program(PROMTOOL_PATH promtool)
find_program(NODE_PATH node)
find_program(CHROMIUM_PATH chromium)
talvo_test_group(web LIBS talvo_cli talvo_web talvo_sim Qt6::Network MAIN support/Core_Test_Main.cpp
                 LOCK receive_ports)
# playwright-core is put in tests/web/browser/node_modules, next to the driver, by
# scripts/install-deps.sh (pinned by package-lock.json); configure and build only look for it there.
set(_browser_dir ${CMAKE_CURRENT_SOURCE_DIR}/web/browser)
target_sources(tests_web PRIVATE cli/Cli_Fixture.cpp cli/Mqtt_Broker.cpp)
target_include_directories(tests_web PRIVATE cli)
target_compile_definitions(tests_web PRIVATE
  TALVO_CLI_PATH="$<TARGET_FILE:talvo>" MOSQUITTO_PATH="${MOSQUITTO_PATH}" MOSQUITTO_SUB_PATH="${MOSQUITTO_SUB_PATH}"
  MOSQUITTO_PUB_PATH="${MOSQUITTO_PUB_PATH}" PROMTOOL_PATH="${PROMTOOL_PATH}" NODE_PATH="${NODE_PATH}" CHROMIUM_PATH="${CHROMIUM_PATH}"
  BROWSER_DRIVER="${_browser_dir}/driver.mjs" SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(tests_web talvo)

