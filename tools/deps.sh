# Sourced by tools/run and tools/test: installs the Debian packages that are
# missing, with apt-get as root or through sudo otherwise.
pelmora_install() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get -o DPkg::Lock::Timeout=300 update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}"
}

PELMORA_BUILD_PACKAGES=(cmake g++ make qt6-base-dev qt6-base-dev-tools qt6-svg-dev libjpeg62-turbo-dev
    qt6-translations-l10n libgl-dev fonts-dejavu-core)
# The e2e suite (tests/e2e) adds a private X display and window manager, real
# input, the accessibility bus and its Python binding, the clipboard tool,
# the X window tools and ImageMagick's screenshots. Printing to a printer is
# tested on a private CUPS scheduler and queue (tests/cups_queue.sh).
PELMORA_TEST_PACKAGES=(poppler-utils libreoffice-writer-nogui fonts-dejavu-core cups-daemon cups-client
    xvfb openbox xdotool xclip x11-utils dbus-daemon dbus-bin at-spi2-core python3-pyatspi imagemagick
    appstream desktop-file-utils)
# tools/lint: a second compiler's warnings, and clang-tidy.
PELMORA_LINT_PACKAGES=(clang clang-tidy)

# tools/run's build: Release, no tests, and the default target, which is
# everything `cmake --install` installs (the program and pelmora-rtf).
# Arguments after the build folder go to `cmake --build`.
pelmora_configure_release() {
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_TESTS=OFF >/dev/null
}
pelmora_build_release() {
    local build=$1
    shift
    cmake --build "$build" --parallel "$(nproc)" "$@"
}
