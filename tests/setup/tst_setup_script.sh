#!/usr/bin/env bash
# scripts/setup on a stand-in machine: its PATH holds fakes of id, dpkg-query, apt-get and sudo and
# a handful of real tools, so nothing is installed and the user, the missing packages and what sudo
# does are the test's to choose. Each case checks what the user is told, the exit status and the
# commands that ran. A terminal for sudo to ask in comes from script(1); setsid(1) takes it away.
# Usage: tst_setup_script.sh PATH/TO/scripts/setup
set -uo pipefail
setup=$1
bash_bin=$BASH
setsid_bin=$(type -P setsid)
script_bin=$(type -P script || true)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/fake" "$work/tools"
for tool in env grep cat true; do ln -s "$(type -P "$tool")" "$work/tools/$tool"; done
ln -s "$bash_bin" "$work/tools/bash"

# The user: FAKE_UID (default 1000), named alice.
cat >"$work/fake/id" <<'END'
#!/bin/sh
case "$1" in
    -u) echo "${FAKE_UID:-1000}" ;;
    -un) [ "${FAKE_UID:-1000}" = 0 ] && echo root || echo alice ;;
    *) exit 1 ;;
esac
END
# Every package is installed but those in FAKE_MISSING.
cat >"$work/fake/dpkg-query" <<'END'
#!/bin/sh
for p in $FAKE_MISSING; do
    for last; do :; done
    [ "$p" = "$last" ] && exit 1
done
printf 'install ok installed'
END
# Logs its call and the front end it was given; fails while the file apt-fails exists. It sees no
# variables of the test: sudo has reset the environment before it runs.
cat >"$work/fake/apt-get" <<END
#!/bin/sh
echo "apt-get \$* (DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-})" >>"$work/calls"
[ ! -e "$work/apt-fails" ]
END
# FAKE_SUDO: nopasswd (runs anything), password (runs anything once asked in a terminal), refused
# (the user is not in the sudoers file). Like sudo, it resets the environment of what it runs.
cat >"$work/fake/sudo" <<END
#!/bin/sh
echo "sudo \$*" >>"$work/calls"
if [ "\$1" = -n ] && [ "\$FAKE_SUDO" != nopasswd ]; then
    echo "sudo: a password is required" >&2
    exit 1
fi
if [ "\$FAKE_SUDO" != nopasswd ] && ! (: </dev/tty) 2>/dev/null; then
    echo "sudo: a terminal is required to read the password; either use the -S option to read from standard input or configure an askpass helper" >&2
    exit 1
fi
if [ "\$FAKE_SUDO" = refused ]; then
    echo "alice is not in the sudoers file." >&2
    exit 1
fi
[ "\$1" = -n ] && shift
[ "\$1" = -v ] && exit 0
exec env -i PATH="\$PATH" "\$@"
END
chmod +x "$work/fake/"*

failures=0
skipped=0
out=""
status=0
calls=""

# run TERMINAL SUDO UID MISSING: runs the set-up; TERMINAL is "tty" or "none", SUDO one of the
# modes above or "absent".
run() {
    local terminal=$1 sudo_mode=$2 uid=$3 missing=$4
    : >"$work/calls"
    rm -rf "$work/bin"
    mkdir "$work/bin"
    for f in id dpkg-query apt-get; do ln -s "$work/fake/$f" "$work/bin/$f"; done
    [ "$sudo_mode" != absent ] && ln -s "$work/fake/sudo" "$work/bin/sudo"
    local -a command=(env -i "PATH=$work/bin:$work/tools" "FAKE_SUDO=$sudo_mode" "FAKE_UID=$uid"
                      "FAKE_MISSING=$missing" "SHELL=$bash_bin")
    if [ "$terminal" = tty ]; then
        "${command[@]}" "$script_bin" -qec "$bash_bin $setup" /dev/null </dev/null >"$work/out" 2>&1
    else
        "${command[@]}" "$setsid_bin" -w "$bash_bin" "$setup" </dev/null >"$work/out" 2>&1
    fi
    status=$?
    out=$(tr -d '\r' <"$work/out")
    calls=$(cat "$work/calls")
}

check() {
    local name=$1 want_status=$2 want_out=$3 want_calls=$4
    local ok=1
    [ "$status" = "$want_status" ] || ok=0
    [ "$out" = "$want_out" ] || ok=0
    [ "$calls" = "$want_calls" ] || ok=0
    if [ $ok = 1 ]; then
        echo "PASS   : $name"
    else
        failures=$((failures + 1))
        echo "FAIL!  : $name"
        echo "   status: $status (expected $want_status)"
        echo "   output:"; printf '%s\n' "$out" | sed 's/^/      | /'
        echo "   expected output:"; printf '%s\n' "$want_out" | sed 's/^/      | /'
        echo "   calls:"; printf '%s\n' "$calls" | sed 's/^/      | /'
        echo "   expected calls:"; printf '%s\n' "$want_calls" | sed 's/^/      | /'
    fi
}

told_missing="setup: these Debian packages that Captoria needs are missing: cmake qt6-base-dev"
as_root="setup: as root, install them with:
    apt-get update && apt-get install -y --no-install-recommends cmake qt6-base-dev
setup: then run this command again."
apt_calls="apt-get update (DEBIAN_FRONTEND=noninteractive)
apt-get install -y --no-install-recommends cmake qt6-base-dev (DEBIAN_FRONTEND=noninteractive)"
sudo_calls="sudo env DEBIAN_FRONTEND=noninteractive apt-get update
apt-get update (DEBIAN_FRONTEND=noninteractive)
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends cmake qt6-base-dev
apt-get install -y --no-install-recommends cmake qt6-base-dev (DEBIAN_FRONTEND=noninteractive)"

# The three ways sudo cannot help: the packages, the root command, a failure, nothing installed.
run none absent 1000 "cmake qt6-base-dev"
check "sudo not installed" 1 "$told_missing
setup: installing them needs root, and sudo is not installed.
$as_root" ""

run none password 1000 "cmake qt6-base-dev"
check "no terminal to ask for the password" 1 "$told_missing
setup: installing them needs root, and sudo needs alice's password, but there is no terminal to ask for it.
$as_root" "sudo -n true"

if [ -n "$script_bin" ] && env -i "$script_bin" -qec true /dev/null </dev/null >/dev/null 2>&1; then
    run tty refused 1000 "cmake qt6-base-dev"
    check "user not allowed to use sudo" 1 "$told_missing
setup: installing them needs root; sudo asks for alice's password.
alice is not in the sudoers file.
setup: installing them needs root, and sudo did not give it: alice may not use sudo here, or the password was not accepted.
$as_root" "sudo -n true
sudo -v"

    # sudo asks in the terminal, then installs; apt-get gets the front end through sudo.
    run tty password 1000 "cmake qt6-base-dev"
    check "password asked in the terminal" 0 "$told_missing
setup: installing them needs root; sudo asks for alice's password.
setup: installing them with apt-get
setup: packages installed." "sudo -n true
sudo -v
$sudo_calls"
else
    echo "SKIP   : the cases with a terminal: script(1) cannot open a pseudo-terminal here"
    skipped=1
fi

# sudo without a password, as on a build machine: no question, no terminal needed.
run none nopasswd 1000 "cmake qt6-base-dev"
check "sudo without a password" 0 "$told_missing
setup: installing them with apt-get
setup: packages installed." "sudo -n true
$sudo_calls"

# Root installs directly; sudo is not needed at all.
run none absent 0 "cmake qt6-base-dev"
check "root" 0 "$told_missing
setup: installing them with apt-get
setup: packages installed." "$apt_calls"

# Nothing missing: silent, and neither sudo nor apt-get runs.
run none password 1000 ""
check "nothing missing" 0 "" ""

# apt-get fails: the set-up fails and says so.
touch "$work/apt-fails"
run none absent 0 "cmake qt6-base-dev"
check "apt-get fails" 1 "$told_missing
setup: installing them with apt-get
setup: apt-get could not install the packages; its messages above say why." "apt-get update (DEBIAN_FRONTEND=noninteractive)"
rm -f "$work/apt-fails"

if [ $failures -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
[ $skipped -eq 0 ] || exit 77
exit 0
