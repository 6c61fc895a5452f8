#!/bin/sh
# Installs the Debian packages named on the command line that are missing.
# As root it runs apt-get; otherwise it names what is missing and stops.
missing=""
for p in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Korvane needs these Debian packages:$missing" >&2
  if command -v sudo >/dev/null 2>&1; then
    echo "Install them as root: sudo apt-get install -y$missing" >&2
  else
    echo "Install them as root: apt-get install -y$missing" >&2
  fi
  exit 1
fi
echo "Installing:$missing"
# dpkg's lock may be held by another apt for a while: wait for it.
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq || exit 1
apt-get install -y -qq -o DPkg::Lock::Timeout=300 $missing || exit 1
