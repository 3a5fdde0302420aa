# Sourced by the set-up scripts: each function installs only what is missing, using sudo when not root.

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Debian packages, by name.
install_debian_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get -o DPkg::Lock::Timeout=1200 update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 install -y -q --no-install-recommends "${missing[@]}"
}

# The page's npm packages (front-end library, fonts, the bundler, the browser driver), reinstalled only when
# the lock file is newer than the last install. Run from the repository's root.
install_npm_packages() {
    command -v node >/dev/null && command -v npm >/dev/null || install_debian_packages nodejs npm
    local stamp=node_modules/.package-lock.json
    if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ] || [ package.json -nt "$stamp" ]; then
        npm ci --no-audit --no-fund
    fi
}
