# Installs what the build, the tests and the demo need, when it is missing.
# Sourced by scripts/test.sh and scripts/demo.sh.

wapstack_packages_build="cmake ninja-build g++"
wapstack_packages_test="libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev
  libicu-dev g++-arm-linux-gnueabihf qemu-user liburiparser-dev libwbxml2-utils libwbxml2-dev
  tshark libssl-dev libb64-dev tzdata openjdk-17-jdk-headless kannel pkg-config
  android-liblog-dev android-libnativehelper-dev"

wapstack_install() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  command -v python3 >/dev/null 2>&1 || missing+=(python3)
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq "${missing[@]}"
    # Kannel's package may start its service with the default configuration
    # (listening on every interface); the tests run their own gateways.
    if printf '%s\n' "${missing[@]}" | grep -qx kannel && pgrep -x bearerbox >/dev/null 2>&1; then
      $sudo /etc/init.d/kannel stop >/dev/null 2>&1 || true
    fi
  fi
}
