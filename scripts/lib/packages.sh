# Sourced by the scripts that need Debian packages. require_packages PKG... installs the ones
# that are missing: directly as root, through sudo with --sudo, and otherwise prints the one
# line that installs them and returns 1. The line works on a machine that has no package
# lists yet, and installs no recommends, like the root path.

# setup_packages build|run|test: prints what scripts/setup needs for that purpose; the
# scripts that call it add what else they use, so that one line installs everything.
setup_packages() {
    # The compositing manager is watched on the X connection (Qt's X11 extras and xcb); the
    # window manager's hints are set through KWindowSystem.
    # The English catalogue is built with Qt's linguist tools (lrelease; lupdate for the
    # update-translations target and the test that the catalogue is current). The weather goes
    # through libcurl (its OpenSSL flavour), loaded when it is first asked for. The panel has
    # fontconfig read its configuration at start, ahead of Qt's fonts.
    local packages=(cmake make g++ qtbase5-dev libdtkwidget-dev libqt5x11extras5-dev libxcb1-dev
        libkf5windowsystem-dev libfontconfig-dev qttools5-dev qttools5-dev-tools libcurl4-openssl-dev)
    if [ "$1" != build ]; then
        # The weather service's certificate is checked against the trusted ones; fontconfig
        # gives fc-list (below) and the font cache.
        packages+=(ca-certificates fontconfig)
        # Qt's own texts (buttons, a line edit's menu) in the user's language.
        packages+=(qttranslations5-l10n)
        # Every text of the panel is Chinese: without a font that has the glyphs they show
        # as boxes. This one is small (5 MB); any other Chinese font will do.
        if ! command -v fc-list >/dev/null || [ -z "$(fc-list :lang=zh family 2>/dev/null)" ]; then
            packages+=(fonts-wqy-microhei)
        fi
        # WenQuanYi Micro Hei lists "℃" and draws nothing; the panel takes it from DejaVu Sans.
        packages+=(fonts-dejavu-core)
    fi
    if [ "$1" = test ]; then
        # The real window is driven under a virtual X server (xmodmap binds the Chinese
        # characters that the tests type, ps watches the panel end); the tests' HTTPS
        # servers use certificates made with openssl at run time; the installed desktop
        # entry and metainfo are validated.
        packages+=(xvfb xdotool x11-utils x11-xserver-utils procps openssl desktop-file-utils appstream)
        # ip brings up the loopback of a network namespace in which a stub answers on port 443.
        packages+=(iproute2)
        # Each test has a session bus of its own (dbus-daemon), on which gdbus calls the
        # panel's actions; the locales' sources make en_US.UTF-8 and zh_CN.UTF-8 for the test
        # alone (localedef), whether or not they are installed, zh_TW.UTF-8 too.
        packages+=(dbus libglib2.0-bin locales)
        # The background is tested with and without a compositing manager, and the panel
        # on Wayland itself under a headless weston.
        packages+=(xcompmgr weston qtwayland5)
        # Where a desktop widget goes: under real window managers (openbox; IceWM, which
        # gives a new window the focus; KWin, which marks a window it keeps from the focus as
        # asking for attention), and on two monitors of a nested X server.
        packages+=(openbox icewm kwin-x11 xserver-xephyr)
        # What a screen reader finds, through AT-SPI on that session bus; wallpapers under the
        # compositor.
        packages+=(at-spi2-core python3-pyatspi hsetroot)
    fi
    printf '%s\n' "${packages[@]}"
}

# Others (unattended upgrades, a second script) may hold the package lock for a while.
packages_lock_timeout=${QUORVELDESK_APT_LOCK_TIMEOUT:-900}

package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# missing_packages PKG...: prints the ones not installed, one a line.
missing_packages() {
    local p
    for p; do
        package_installed "$p" || echo "$p"
    done
}

# apt_as_root COMMAND...: runs it as root, or through sudo where the caller asked for that.
apt_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        env DEBIAN_FRONTEND=noninteractive "$@"
    else
        sudo env DEBIAN_FRONTEND=noninteractive "$@"
    fi
}

# apt-get install waits for the dpkg lock by itself; apt-get update does not wait for the
# lists' lock, so it is tried again until the same time has passed. Messages in English,
# to tell that failure from others.
apt_update() {
    local deadline=$((SECONDS + packages_lock_timeout)) log status waited=no
    log=$(mktemp "${TMPDIR:-/tmp}/apt-update.XXXXXX") || return 1
    while :; do
        status=0
        apt_as_root env LC_ALL=C.UTF-8 apt-get -q update >"$log" 2>&1 || status=$?
        if [ "$status" -ne 0 ] && grep -q 'Could not get lock' "$log" && [ "$SECONDS" -lt "$deadline" ]; then
            [ "$waited" = yes ] || echo "waiting for the package lists' lock (up to ${packages_lock_timeout}s)" >&2
            waited=yes
            sleep 5
            continue
        fi
        cat "$log"
        rm -f "$log"
        return "$status"
    done
}

require_packages() {
    local sudo=no
    if [ "${1:-}" = --sudo ]; then
        sudo=yes
        shift
    fi
    local missing
    missing=($(missing_packages "$@"))
    [ ${#missing[@]} -gt 0 ] || return 0
    if [ "$(id -u)" -eq 0 ] || { [ "$sudo" = yes ] && command -v sudo >/dev/null; }; then
        echo "installing ${missing[*]}"
        apt_update || { echo "apt-get update failed" >&2; return 1; }
        apt_as_root apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout="$packages_lock_timeout" \
            "${missing[@]}" || { echo "apt-get install ${missing[*]} failed" >&2; return 1; }
        return 0
    fi
    local line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    echo "Missing packages: ${missing[*]}. Install them with:" >&2
    if command -v sudo >/dev/null; then
        echo "  sudo sh -c '$line'" >&2
    else
        echo "  su -c '$line'" >&2
    fi
    return 1
}
