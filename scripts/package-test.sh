#!/usr/bin/env bash
# Builds the Debian package and the tarball, checks them (lintian with no hardening tag, desktop entry,
# AppStream with the changelog's release date), installs the package, starts the installed program as
# the desktop menu would (its entry's Exec line, a fresh HOME, under Xvfb), checks that a window
# appears with the installed theme icon and that the settings land in the per-user folder,
# runs the installed `talvo --version`, loads its bash completion, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022

cmake --preset package >/dev/null
cmake --build --preset package
rm -f build/package/talvo-link_*.deb build/package/talvo-link-*.tar.gz
cpack --preset package >/dev/null
deb=$(ls build/package/talvo-link_*.deb)
tarball=$(ls build/package/talvo-link-*.tar.gz)
# The tarball mirrors the package's tree, the service and its settings included.
tar_list=$(tar tzf "$tarball")
for want in usr/bin/talvo usr/bin/talvo-link lib/systemd/system/talvo-watch.service etc/default/talvo-watch \
  usr/share/bash-completion/completions/talvo usr/share/zsh/vendor-completions/_talvo \
  usr/share/fish/vendor_completions.d/talvo.fish; do
  grep -q "^[^/]*/$want\$" <<<"$tar_list" || {
    echo "the tarball lacks $want" >&2
    exit 1
  }
done

echo "--- lintian"
lintian_out=$(lintian --fail-on error --display-info "$deb") || { echo "$lintian_out"; exit 1; }
echo "$lintian_out"
# The programs read datagrams from the network: built hardened, so no hardening tag may show.
if grep -q 'hardening-' <<<"$lintian_out"; then
  echo "lintian finds programs built without the hardening flags" >&2
  exit 1
fi
echo "--- desktop entry and metainfo"
desktop-file-validate packaging/talvo-link.desktop
metainfo=build/package/packaging/com.talvo.TalvoLink.metainfo.xml
appstreamcli validate --no-net "$metainfo"
# The release date is the changelog's latest entry's, whenever the package is built.
changelog_date=$(LC_ALL=C date -u -d "$(dpkg-parsechangelog -l packaging/changelog -S Date | cut -d' ' -f2-4)" +%F)
grep -q "<release version=\"[^\"]*\" date=\"$changelog_date\">" "$metainfo" || {
  echo "the AppStream release date is not the changelog's ($changelog_date)" >&2
  exit 1
}

echo "--- install"
# The package is installed machine-wide: another run of this suite on the same machine waits here
# until this one has removed it again (the lock goes with this shell), and apt waits for a
# package manager that is busy instead of failing at once.
lock_dir=/run/lock
[ -d "$lock_dir" ] && [ -w "$lock_dir" ] || lock_dir=/tmp
exec 9>"$lock_dir/talvo-link-package-test.lock"
flock 9
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq -o DPkg::Lock::Timeout=600 "./$deb" >/dev/null
home=$(mktemp -d)
cleanup() {
  apt-get remove -y -qq -o DPkg::Lock::Timeout=600 talvo-link >/dev/null || true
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
# The icon the task bar shows: the installed theme's sizes, not the 15 x 15 title-strip picture.
icon_sizes=\$(xprop -len 100000000 -name "TALVO Link" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u | tr '\n' ' ')
echo "window icon: \$icon_sizes"
icon=no
case "\$icon_sizes" in *"Icon (256 x 256)"*) icon=yes ;; esac
settings=no
for _ in \$(seq 50); do
  if [ -f "\$HOME/.local/share/talvo-link/TALVO_Link.dat" ]; then settings=yes; break; fi
  sleep 0.2
done
kill \$pid 2>/dev/null
wait \$pid 2>/dev/null
echo "window: \$window, theme icon: \$icon, settings in the per-user folder: \$settings"
[ \$window = yes ] && [ \$icon = yes ] && [ \$settings = yes ]
INNER
chmod +x "$home/menu-start.sh"
(cd / && env -u XDG_DATA_HOME -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY HOME="$home" \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$home/menu-start.sh")
if [ -x /usr/bin/talvo ]; then
  /usr/bin/talvo --version
  echo "--- completions"
  # Where bash-completion loads it from on the first Tab after `talvo`.
  bash -c 'source /usr/share/bash-completion/completions/talvo; complete -p talvo'
  test -s /usr/share/zsh/vendor-completions/_talvo
  test -s /usr/share/fish/vendor_completions.d/talvo.fish
  echo "--- talvo-watch service"
  test -f /etc/default/talvo-watch
  dpkg-query --control-show talvo-link conffiles | grep -qx /etc/default/talvo-watch
  systemd-analyze verify /lib/systemd/system/talvo-watch.service
else
  echo "talvo is not in the package" >&2
  exit 1
fi
echo "--- package test passed"
