#!/usr/bin/env bash
# Builds the Debian package and the tarball, checks them (lintian, desktop entry, AppStream), installs
# the package, starts the installed program as the desktop menu would (its entry's Exec line, a fresh
# HOME, under Xvfb), checks that a window appears and that the settings land in the per-user folder,
# runs the installed `talvo --version`, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022

cmake --preset package >/dev/null
cmake --build --preset package
rm -f build/package/talvo-link_*.deb build/package/talvo-link-*.tar.gz
cpack --preset package >/dev/null
deb=$(ls build/package/talvo-link_*.deb)
ls build/package/talvo-link-*.tar.gz >/dev/null

echo "--- lintian"
lintian --fail-on error "$deb"
echo "--- desktop entry and metainfo"
desktop-file-validate packaging/talvo-link.desktop
appstreamcli validate --no-net build/package/packaging/com.talvo.TalvoLink.metainfo.xml

echo "--- install"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "./$deb" >/dev/null
home=$(mktemp -d)
cleanup() {
  apt-get remove -y -qq talvo-link >/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

entry=/usr/share/applications/talvo-link.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry" | sed -E 's/ %[fFuU]//g')
echo "menu starts: $exec_line"
cat >"$home/menu-start.sh" <<INNER
#!/usr/bin/env bash
set -u
$exec_line &
pid=\$!
window=no
for _ in \$(seq 150); do
  if xwininfo -root -tree | grep -q '"TALVO Link"'; then window=yes; break; fi
  sleep 0.2
done
settings=no
for _ in \$(seq 50); do
  if [ -f "\$HOME/.local/share/talvo-link/TALVO_Link.dat" ]; then settings=yes; break; fi
  sleep 0.2
done
kill \$pid 2>/dev/null
wait \$pid 2>/dev/null
echo "window: \$window, settings in the per-user folder: \$settings"
[ \$window = yes ] && [ \$settings = yes ]
INNER
chmod +x "$home/menu-start.sh"
(cd / && env -u XDG_DATA_HOME -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY HOME="$home" \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$home/menu-start.sh")
if [ -x /usr/bin/talvo ]; then
  /usr/bin/talvo --version
  echo "--- talvo-watch service"
  test -f /etc/default/talvo-watch
  dpkg-query --control-show talvo-link conffiles | grep -qx /etc/default/talvo-watch
  systemd-analyze verify /lib/systemd/system/talvo-watch.service
else
  echo "talvo is not in the package" >&2
  exit 1
fi
echo "--- package test passed"
