#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running need, when any is missing.
# Qt's D-Bus module comes with qt6-base-dev; the notification tests start their own dbus-daemon.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev dbus dbus-daemon
  # The push tests make their HTTPS certificates with openssl.
  openssl
  zlib1g-dev libgtest-dev googletest libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  # The start-up tests find and close the program's windows on Xvfb through xcb.
  libxcb1-dev
  mosquitto mosquitto-clients libmosquitto-dev
  # Packaging and its checks: the .deb, lintian, the desktop entry, AppStream, MIME types, man pages,
  # and xwininfo to see the installed program's window.
  dpkg-dev file lintian desktop-file-utils appstream shared-mime-info help2man x11-utils
  # Real desktops in the tests: a Wayland compositor with XWayland, and the accessibility bus.
  weston xwayland qt6-wayland
  dbus at-spi2-core python3-pyatspi
  # The web dashboard: Qt's HTTP server and WebSockets; its tests drive chromium through
  # playwright-core (npm, pinned in tests/web/browser) and check the metrics with promtool;
  # the package test checks the service unit with systemd-analyze.
  qt6-httpserver-dev qt6-websockets-dev chromium prometheus nodejs systemd
  # Each network test runs in a network namespace of its own: unshare and ip.
  util-linux iproute2
)
# npm comes with nodejs where nodejs is not Debian's own (NodeSource); Debian's needs its npm package.
command -v npm >/dev/null 2>&1 || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}. Run this as root, or install them with apt-get." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The browser tests' playwright-core, exactly as the lock file pins it, next to their driver, where
# the tests find it; again only when the lock file changed. Configure and build stay offline.
browser="$(cd "$(dirname "$0")/.." && pwd)/tests/web/browser"
if ! cmp -s "$browser/package-lock.json" "$browser/node_modules/.talvo-lock" 2>/dev/null; then
  echo "Installing playwright-core for the browser tests (npm ci)"
  npm ci --prefix "$browser" --no-audit --no-fund --ignore-scripts >/dev/null
  cp "$browser/package-lock.json" "$browser/node_modules/.talvo-lock"
fi
