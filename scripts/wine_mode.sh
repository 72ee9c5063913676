# Sourced by scripts/test-win32.sh: `choose_wine_mode` finds out how this machine runs the shipped
# 32-bit program and sets `mode` (32, emulated or 64) and `why`, the reason the mode line gives;
# `wine_mode_line` prints that line. In this order:
# - 32: the kernel runs 32-bit programs: wine's 32-bit loader starts.
# - emulated: it does not, but qemu-i386 of a version known good is installed, a private binfmt_misc
#   can be mounted (scripts/with_emulated_i386.sh), and wine's 32-bit loader starts under it. That
#   alone proves little (the loader starts under emulators that then take minutes per process): the
#   prefix must also be made within emulated_prefix_bound seconds, or the script falls back to 64.
# - 64: neither.
# UPDATER_WINE_MODE=32|emulated|64 forces a mode; forced, the emulated mode still needs its emulator
# and fails without one rather than run another mode.
wine32_loader=/usr/lib/wine/wine
wine64_loader=/usr/lib/wine/wine64
qemu_i386=${QEMU_I386:-/usr/bin/qemu-i386}
# 32-bit wine's prefix took 64 s under emulation beside a build of two jobs on two cores (35 s idle);
# an emulator that maps memory badly takes minutes per wine process and never gets there.
emulated_prefix_bound=240
# The first qemu release known to run 32-bit wine well (7.2 treats MAP_FIXED_NOREPLACE as a hint,
# so every 32-bit wine process spends about a minute reserving its address space).
qemu_known_good=10

# Whether 32-bit wine runs under the emulator; if not, emulator_trouble says why.
emulator_usable() {
  local version major out
  if [ ! -x "$qemu_i386" ]; then
    emulator_trouble="there is no $qemu_i386 (scripts/bootstrap.sh installs qemu-user from bookworm-backports:"
    emulator_trouble+=" was that suite out of reach?)"
    return 1
  fi
  version=$("$qemu_i386" --version 2>/dev/null | sed -n '1s/^qemu-i386 version \([0-9.]*\).*/\1/p')
  major=${version%%.*}
  if [ -z "$version" ]; then
    emulator_trouble="$qemu_i386 --version names no qemu-i386 version"
    return 1
  fi
  if [ "$major" -lt "$qemu_known_good" ]; then
    emulator_trouble="qemu-i386 $version is older than $qemu_known_good.0, the first known to run 32-bit wine at"
    emulator_trouble+=" a usable speed"
    return 1
  fi
  if ! out=$(QEMU_I386=$qemu_i386 bash "$(dirname "${BASH_SOURCE[0]}")/with_emulated_i386.sh" \
    "$wine32_loader" --version 2>&1); then
    emulator_trouble="wine's 32-bit loader does not start under qemu-i386 $version in a private binfmt_misc:"
    emulator_trouble+=" $(tail -n 1 <<<"$out")"
    return 1
  fi
  emulator="qemu-i386 $version"
}

choose_wine_mode() {
  local probe
  case "${UPDATER_WINE_MODE:-}" in
    32) mode=32 why="UPDATER_WINE_MODE=32 forces it" ;;
    64) mode=64 why="UPDATER_WINE_MODE=64 forces it" ;;
    emulated)
      if ! emulator_usable; then
        echo "UPDATER_WINE_MODE=emulated forces the 32-bit mode under emulation, but $emulator_trouble" >&2
        return 1
      fi
      mode=emulated why="UPDATER_WINE_MODE=emulated forces it; $emulator runs 32-bit wine"
      ;;
    "")
      if probe=$("$wine32_loader" --version 2>&1); then
        mode=32 why="this machine runs 32-bit programs (wine's 32-bit loader started: $probe)"
      elif emulator_usable; then
        mode=emulated
        why="this machine runs no 32-bit program (wine's 32-bit loader: ${probe##*: }), and $emulator runs 32-bit wine"
      else
        mode=64
        why="this machine runs no 32-bit program (wine's 32-bit loader: ${probe##*: }), and no emulator does:"
        why+=" $emulator_trouble"
      fi
      ;;
    *)
      echo "UPDATER_WINE_MODE must be 32, emulated, 64 or empty, not '$UPDATER_WINE_MODE'" >&2
      return 2
      ;;
  esac
}

# What follows when the emulated 32-bit prefix misses its bound.
emulated_prefix_missed() {
  if [ "${UPDATER_WINE_MODE:-}" = emulated ]; then echo "the Windows tests fail"; else echo "the 64-bit mode runs instead"; fi
}

wine_mode_line() {
  case "$mode" in
    32)
      echo "== Windows tests in 32-bit mode: $why. The shipped 32-bit program and every Windows test" \
           "run under 32-bit wine; one end-to-end case also runs in a 64-bit prefix (WOW64)."
      ;;
    emulated)
      echo "== Windows tests in 32-bit mode under emulation: $why. The shipped 32-bit program and every" \
           "Windows test run under 32-bit wine in qemu-i386, inside a private binfmt_misc registration;" \
           "one end-to-end case also runs in a 64-bit prefix (WOW64); the x86-64 tree is not built." \
           "Should the 32-bit prefix take more than $emulated_prefix_bound s, $(emulated_prefix_missed)."
      ;;
    64)
      echo "== Windows tests in 64-bit mode: $why. The shipped 32-bit updater.exe is held to its imports" \
           "and PE fields without running it; every Windows test, built for x86-64, runs under 64-bit" \
           "wine; the WOW64 case (a 32-bit program in a 64-bit prefix) needs 32-bit programs and is not run."
      ;;
  esac
}
