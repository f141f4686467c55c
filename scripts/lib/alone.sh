# shellcheck shell=bash
# Every source file compiles on its own, as the default build (not a unity
# build) compiles it, also when CI's build is a unity build: there a file of
# a batch sees what the files before it in the batch included, so a file
# that lacks an include of its own still compiles. The check compiles each
# such file (each file of a batch but its first, once; a file compiled alone
# was checked by the build) with its batch's command and -fsyntax-only: the
# same flags, the same precompiled header, no object, no warnings (the
# build showed them). On 2 cores it takes 7-9 minutes for some 740 files.
# Sourced by scripts/test (its phase "alone"), or run as
#   scripts/lib/alone.sh BUILD_DIR [JOBS]
# on a unity build folder that has been built (its precompiled headers
# are). The checks run side by side under ninja, in BUILD_DIR/alone/; a
# second run checks again only the files whose sources or headers changed.

# check_alone BUILD_DIR JOBS: false when a file does not compile alone.
check_alone() {
  local build=$1 jobs=$2 dir ninja_file entry file cmd unity target src n=0
  local -A seen=()
  build=$(cd "$build" && pwd)
  dir=$build/alone
  ninja_file=$dir/build.ninja
  mkdir -p "$dir"
  {
    echo "# Made by scripts/lib/alone.sh from compile_commands.json."
    echo "rule alone"
    echo "  command = \$cmd -w -MD -MT \$out -MF \$out.d -fsyntax-only \$in && touch \$out"
    echo "  depfile = \$out.d"
    echo "  deps = gcc"
    echo "  description = alone \$in"
  } >"$ninja_file.new"
  # compile_commands.json as CMake writes it: one field a line, the
  # command's JSON escapes only \" and \\.
  while IFS= read -r entry; do
    case $entry in
      *'"command": '*)
        cmd=${entry#*\"command\": \"} ;;
      *'"file": '*)
        file=${entry#*\"file\": \"}
        file=${file%\"*}
        case $file in */Unity/unity_*) ;; *) continue ;; esac
        unity=$file
        target=${unity#"$build"/}
        target=${target%/Unity/*}
        # The batch's command, without its object and its source.
        cmd=${cmd% -c *}
        cmd=$(sed 's/\\\(.\)/\1/g; s/ -o [^ ]*//' <<<"$cmd")
        # Every file of the batch but the first, which sees nothing before
        # it. A check is named by its target and its source.
        while IFS= read -r src; do
          # A file in the batches of several programs (the leak checker's
          # suppressions are in every one) is checked once, in the first.
          [ -z "${seen[$src]:-}" ] || continue
          seen[$src]=1
          n=$((n + 1))
          printf 'build %s: alone %s\n  cmd = %s\n' "$(_alone_path "$dir/$target/${src#/}.ok")" \
            "$(_alone_path "$src")" "${cmd//\$/\$\$}"
        done < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$unity" | tail -n +2) ;;
    esac
  done <"$build/compile_commands.json" >>"$ninja_file.new"
  mv "$ninja_file.new" "$ninja_file"
  echo "alone: $n files of unity batches, each compiled on its own"
  # Checks of files no longer in a batch are forgotten.
  ninja -f "$ninja_file" -C "$dir" -t cleandead >/dev/null
  if ! ninja -f "$ninja_file" -C "$dir" -j "$((jobs > 0 ? jobs : 1))" -k 0 --quiet; then
    echo "alone: a source file does not compile on its own (its errors above): it uses a name whose header it does not include"
    return 1
  fi
}

# A path as ninja reads it in a build line.
_alone_path() {
  local p=${1//\$/\$\$}
  p=${p// /\$ }
  echo "${p//:/\$:}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  check_alone "$1" "${2:-$(nproc)}"
fi
