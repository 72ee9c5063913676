#!/usr/bin/env bash
# Runs a command where 32-bit x86 Linux programs (32-bit wine) run under qemu-i386, for machines
# whose kernel runs no 32-bit program itself. The registration is private: a user and mount
# namespace of its own gets its own binfmt_misc instance (kernels from 6.7), and i386 ELF files are
# registered there with the F flag (the kernel opens qemu-i386 once, here, so it works whatever the
# command's mounts and root). Nothing outside the namespace changes, and it ends with the command.
# Everything that starts 32-bit wine, or talks to its server, must run inside: wine, Xvfb, the
# loopback servers and ctest.
# Usage: with_emulated_i386.sh COMMAND...   (QEMU_I386 names the emulator; /usr/bin/qemu-i386)
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND..." >&2
  exit 2
fi
qemu=${QEMU_I386:-/usr/bin/qemu-i386}
binfmt=/proc/sys/fs/binfmt_misc
if [ "${UPDATER_I386_NAMESPACE:-}" != "$$" ]; then
  # Root of a namespace of its own, so it may mount there; the command runs as that root.
  exec unshare --user --map-root-user --mount --fork \
    bash -c 'export UPDATER_I386_NAMESPACE=$$; exec bash "$0" "$@"' "$0" "$@"
fi
unset UPDATER_I386_NAMESPACE
mount -t binfmt_misc binfmt_misc "$binfmt"
# An i386 ELF executable or shared object (e_type 2 or 3, e_machine 3), as Debian's own qemu-user
# registration matches it.
echo ":updater-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$qemu:F" \
  >"$binfmt/register"
exec "$@"
