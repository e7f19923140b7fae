#!/usr/bin/env bash
# Checks what scripts/run.sh decides before it starts the program: whether setup reads the
# machine's state again and whether the program is built again, after each kind of change.
# The launcher and setup run as they are, copied into a checkout of a few files, with
# stand-ins for the programs they would start (cmake, dpkg-query, apt-get, sudo, npm) that
# only write down that they were started; nothing is installed or built.
#   scripts/check-launcher.sh
set -euo pipefail

scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The stand-ins. The cases run side by side, each in a folder of its own that LAUNCHER_CASE
# names, with its checkout as "tree" and the log the stand-ins write as "started.log".
# cmake's build makes the program, as a build of a checkout without one does.
fakes="$work/fakes"
mkdir -p "$fakes"
for name in dpkg-query apt-get npm; do
  printf '#!/bin/sh\necho "%s $*" >>"$LAUNCHER_CASE/started.log"\n' "$name" >"$fakes/$name"
done
printf '#!/bin/sh\n"$@"\n' >"$fakes/sudo"
cat >"$fakes/cmake" <<EOF
#!/bin/sh
echo "cmake \$*" >>"\$LAUNCHER_CASE/started.log"
[ "\$1" != --build ] ||
  cp "$work/program" "\$LAUNCHER_CASE/tree/build/release/Sources/TalvoroApp/talvoro"
EOF
printf '#!/bin/sh\necho "program started $*" >>"$LAUNCHER_CASE/started.log"\n' >"$work/program"
chmod +x "$fakes"/* "$work/program"

# The pinned folders as setup lays them out, with the integrity each names.
pinned() { sed -n "s/^$1=\"\(.*\)\"$/\1/p" "$scripts/setup.sh"; }
cache_folders=("onnxruntime-$(pinned onnxruntime_version)" "vad-web-$(pinned vad_version)")
integrities=("$(pinned onnxruntime_integrity)" "$(pinned vad_integrity)")

# What setup reads as the machine's state through the stand-ins, which know no package: a
# setup that reads the state again finds it as its stamp says, unless a case changed it.
stamped_state="$(echo "setup $(sha256sum "$scripts/setup.sh" | cut -d' ' -f1)"
                 printf '%s\n' "${integrities[@]}")"

dpkg_status=/var/lib/dpkg/status
settled="$(($(date +%s) - 1))"
if (($(stat -c %Y "$dpkg_status") >= settled)); then
  echo "launcher check: dpkg changed a package while this ran; run it again" >&2
  exit 1
fi
later="$((settled + 60))"

# A checkout whose program was built and whose setup ended well after its last change: every
# file an hour older than the two stamps. It is laid out once, at the given folder, and each
# case starts from a copy that keeps its times.
settle() {
  local tree="$1"
  mkdir -p "$tree/scripts" "$tree/Sources/TalvoroApp/Program" "$tree/cmake" \
           "$tree/Tests/TalvoroAppTests" "$tree/bench" "$tree/fuzz" \
           "$tree/build/release/Sources/TalvoroApp" "$tree/cache"
  cp "$scripts/run.sh" "$scripts/setup.sh" "$tree/scripts/"
  touch "$tree/CMakeLists.txt" "$tree/Sources/TalvoroApp/Program/main.cpp" \
        "$tree/cmake/Modules.cmake" "$tree/Tests/TalvoroAppTests/ProgramTests.cpp" \
        "$tree/Tests/TalvoroAppTests/CMakeLists.txt" "$tree/bench/CMakeLists.txt" \
        "$tree/fuzz/CMakeLists.txt" "$tree/build/release/build.ninja" \
        "$tree/build/release/CMakeCache.txt"
  cp "$work/program" "$tree/build/release/Sources/TalvoroApp/talvoro"
  local index
  for index in "${!cache_folders[@]}"; do
    mkdir "$tree/cache/${cache_folders[index]}"
    echo "${integrities[index]}" >"$tree/cache/${cache_folders[index]}/.integrity"
  done
  echo "$stamped_state" >"$tree/build/setup.stamp"
  find "$tree" -exec touch -h -d "@$((settled - 3600))" {} +
  touch -d "@$settled" "$tree/build/setup.stamp" "$tree/build/release/talvoro.stamp"
}

# change | whether setup reads the machine's state | whether the program is built | whether
# it starts. A pinned folder that names another integrity is fetched again, which the
# stand-in npm refuses, so that launch ends in setup.
cases=(
  "nothing|no|no|yes"
  "touch -d @$later \$tree/Sources/TalvoroApp/Program/main.cpp|no|yes|yes"
  "touch \$tree/Sources/TalvoroApp/Added.cpp -d @$((settled - 3600)) &&
   touch -d @$later \$tree/Sources/TalvoroApp|no|yes|yes"
  "rm \$tree/Sources/TalvoroApp/Program/main.cpp &&
   touch -d @$later \$tree/Sources/TalvoroApp/Program|no|yes|yes"
  "touch -d @$later \$tree/cmake/Modules.cmake|no|yes|yes"
  "touch -d @$later \$tree/Tests/TalvoroAppTests/CMakeLists.txt|no|yes|yes"
  "touch -d @$later \$tree/Tests/TalvoroAppTests/ProgramTests.cpp|no|no|yes"
  "touch -d @$later \$tree/build/release/build.ninja|no|yes|yes"
  "rm \$tree/build/release/Sources/TalvoroApp/talvoro|no|yes|yes"
  "rm \$tree/build/release/talvoro.stamp|no|yes|yes"
  "touch -d @$(($(stat -c %Y "$dpkg_status") - 1)) \$tree/build/setup.stamp|yes|yes|yes"
  "touch -d @$later \$tree/scripts/setup.sh|yes|yes|yes"
  "touch -d @$later \$tree/cache/${cache_folders[0]}/.integrity|yes|yes|yes"
  "echo sha512-other >\$tree/cache/${cache_folders[1]}/.integrity &&
   touch -d @$((settled - 3600)) \$tree/cache/${cache_folders[1]}/.integrity|yes|no|no"
)

settle "$work/settled"

# The cases run at once, each on its own copy, changed as the case says.
launches=()
index=0
for entry in "${cases[@]}"; do
  (
    IFS='|' read -r change _ <<<"${entry//$'\n'/ }"
    export LAUNCHER_CASE="$work/case-$index"
    tree="$LAUNCHER_CASE/tree"
    mkdir "$LAUNCHER_CASE"
    cp -a "$work/settled" "$tree"
    [[ "$change" == nothing ]] || eval "$change"
    DISPLAY=:0 PATH="$fakes:$PATH" TALVORO_DEPENDENCIES_DIR="$tree/cache" \
      "$tree/scripts/run.sh" --an-argument >"$LAUNCHER_CASE/output" 2>&1 || true
  ) &
  launches+=("$!")
  index=$((index + 1))
done
# A case whose change could not be made fails the check once every case has ended.
unmade=0
for launch in "${launches[@]}"; do
  wait "$launch" || unmade=1
done
((unmade == 0)) || exit 1

# Whether the case's log, read into "log" between two line breaks, has a line that begins with
# the given text.
logged() { [[ "$log" == *$'\n'"$1"* ]]; }

failures=0
index=0
for entry in "${cases[@]}"; do
  IFS='|' read -r change reads_state builds starts <<<"${entry//$'\n'/ }"
  folder="$work/case-$index"
  index=$((index + 1))
  log=""
  [[ ! -f "$folder/started.log" ]] || log="$(<"$folder/started.log")"
  log=$'\n'"$log"$'\n'
  logged 'dpkg-query ' && read_state=yes || read_state=no
  logged 'cmake --build ' && built=yes || built=no
  logged $'program started --an-argument\n' && started=yes || started=no
  if [[ "$read_state|$built|$started" != "$reads_state|$builds|$starts" ]]; then
    echo "launcher check: after \"$change\": setup read the state: $read_state" \
         "(expected $reads_state), built: $built (expected $builds)," \
         "started: $started (expected $starts); the launcher said:" >&2
    sed 's/^/  /' "$folder/output" >&2
    failures=$((failures + 1))
  fi
done
((failures == 0)) || exit 1
echo "launcher check: ${#cases[@]} cases decided as expected"
