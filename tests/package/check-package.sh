#!/usr/bin/env bash
# Makes the Debian package of a built build directory (cpack -G DEB) and checks it: it holds the
# program, its command, status icon, desktop entry, metainfo, application icons and manual page
# and nothing else; the desktop entry and the metainfo pass their validators; and the program,
# unpacked into a scratch root, runs from there (overlay shown, hot key hides it, Quit ends it),
# with the virtual camera and the end-to-end tests' tools of the same build directory.
#
#   tests/package/check-package.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
repository=$(cd "$here/../.." && pwd)
app_id=org.tavelin.Tavelin

fail() {
    echo "package check: $*" >&2
    exit 1
}

rm -f "$build"/tavelin_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
packages=("$build"/tavelin_*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] ||
    fail "expected one tavelin_*.deb in $build, found: ${packages[*]}"
deb=${packages[0]}

expected=(
    usr/bin/tavelin
    usr/libexec/tavelin/tavelin
    usr/libexec/tavelin/kestro_logo.png
    usr/share/applications/$app_id.desktop
    usr/share/metainfo/$app_id.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/$app_id.svg
    usr/share/man/man1/tavelin.1.gz
    usr/share/doc/tavelin/copyright
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
# Regular files only: directories end in a slash.
files=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./||' | sort)
unexpected=$(comm -13 <(printf '%s\n' "${expected[@]}" | sort) <(printf '%s\n' "$files"))
missing=$(comm -23 <(printf '%s\n' "${expected[@]}" | sort) <(printf '%s\n' "$files"))
[ -z "$missing" ] || fail "missing from the package: $missing"
[ -z "$unexpected" ] || fail "not expected in the package: $unexpected"
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libqt6widgets6 libgstreamer1.0-0 gstreamer1.0-plugins-base \
    gstreamer1.0-plugins-good gstreamer1.0-pipewire; do
    grep -q "\b$dependency\b" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done

scratch=$(mktemp -d /tmp/tavelin-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"

complaints=$(desktop-file-validate "$root/usr/share/applications/$app_id.desktop" 2>&1) ||
    fail "desktop-file-validate failed: $complaints"
[ -z "$complaints" ] || fail "desktop-file-validate: $complaints"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate failed: $(appstreamcli validate --no-net \
        "$root/usr/share/metainfo/$app_id.metainfo.xml" 2>&1)"

# Read with the libraries made for them: GLib's key files for the desktop entry, python-debian for
# the copyright file. The distribution's own interpreter has both.
/usr/bin/python3 - "$root" "$app_id" <<'CHECK' || fail "the desktop entry's actions or the licence"
import sys
import xml.etree.ElementTree as ElementTree

from debian.copyright import Copyright
from gi.repository import GLib

root, app_id = sys.argv[1:]
entry = GLib.KeyFile()
entry.load_from_file(root + "/usr/share/applications/%s.desktop" % app_id, GLib.KeyFileFlags.NONE)
actions = {name: (entry.get_string("Desktop Action " + name, "Name"),
                  entry.get_string("Desktop Action " + name, "Exec"))
           for name in entry.get_string_list("Desktop Entry", "Actions")}
expected = {"toggle": ("Show or Hide Overlay", "tavelin --toggle"),
            "quit": ("Quit", "tavelin --quit")}
assert actions == expected, actions

with open(root + "/usr/share/doc/tavelin/copyright", encoding="utf-8") as file:
    copyright = Copyright(file, strict=True)
files = copyright.find_files_paragraph("usr/libexec/tavelin/tavelin")
assert files is not None and "The Tavelin developers" in files.copyright, files
assert files.license.synopsis == "GPL-3+", files.license
licence = [paragraph for paragraph in copyright.all_license_paragraphs()
           if paragraph.license.synopsis == "GPL-3+"]
assert licence and "/usr/share/common-licenses/GPL-3" in licence[0].license.text, licence

metainfo = ElementTree.parse(root + "/usr/share/metainfo/%s.metainfo.xml" % app_id)
assert metainfo.findtext("project_license") == "GPL-3.0-or-later"
CHECK

cd "$repository/tests/package"
env PATH="$root/usr/bin:$PATH" TAVELIN_PACKAGE_ROOT="$root" TAVELIN_E2E_PROGRAM=tavelin \
    TAVELIN_E2E_PROBE="$build/bin/tavelin-e2e-probe" TAVELIN_E2E_X11="$build/bin/tavelin-e2e-x11" \
    TAVELIN_VCAM_PLUGIN_DIR="$build/tests/camera_gst/gst-plugins" \
    TAVELIN_E2E_GST_REGISTRY="$scratch/gst-registry.bin" \
    PYTHONPATH="$repository/tests/session:$repository/tests/e2e:$repository/tests/e2e_camera" \
    PYTHONDONTWRITEBYTECODE=1 \
    python3 -m unittest -v test_installed_program
echo "package checked: $deb"
