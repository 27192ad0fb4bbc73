#!/usr/bin/env bash
# Regvane as an installer meets it: the two commands the user's guide shows (create, then delete the
# identification file) run against an all-users data folder of their own, then arguments it must
# refuse. Checks the file, its contents, the printed lines and the exit codes.
#
#   tests/acceptance/regvane.sh [BUILD_DIR]     (default: build)
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
program="$build/bin/Regvane"
[ -x "$program" ] || { echo "regvane.sh: build Regvane first ($program is missing)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/share"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# Runs Regvane with the private folders; its output in $output, its exit code in $code.
run() {
    output="$(env -u XDG_CONFIG_HOME -u KANDROS_PROGRAM_DIR HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" \
        XDG_DATA_DIRS="$work/share" XDG_RUNTIME_DIR="$work" LC_ALL=C.UTF-8 "$program" "$@" 2>&1)"
    code=$?
    printf '$ Regvane %s\n%s\n[exit %d]\n' "$*" "$output" "$code"
}
expect_code() { [ "$code" -eq "$1" ] || fail "exit code $code, expected $1 for: $2"; }
expect_line() { grep -qxF -- "$1" <<<"$output" || fail "no line '$1' in the output of: $2"; }

# The two commands, taken from the user's guide as they stand there.
mapfile -t commands < <(grep -E "^scripts/run Regvane '" "$root/docs/user-guide.md" | sed -E "s/^scripts\/run Regvane '(.*)'$/\1/")
[ "${#commands[@]}" -eq 2 ] || { echo "regvane.sh: the user's guide shows ${#commands[@]} Regvane commands, not 2" >&2; exit 1; }
create="${commands[0]}"
delete="${commands[1]}"
[[ "$create" == Todo\|Create\;* && "$delete" == Todo\|Delete\;* ]] || fail "the guide's commands are not Create then Delete"

value() { sed -E "s/.*(^|;)$1\|([^;]*).*/\2/" <<<"$2"; }
application="$(value Application "$create")"
version="$(value Version "$create")"
module_type="$(value ModuleType "$create")"
file="$work/share/VORN/Common/${module_type}_${version}.kanreg"

run "$create"
expect_code 0 "create"
for line in "Vornworks" "ParamStr = $create" "Todo = Create" "Application = $application" "Version = $version" \
    "ModuleType = $module_type"; do
    expect_line "$line" "create"
done
grep -qE '^Kandros registration tool, v[0-9]+(\.[0-9]+)+$' <<<"$output" || fail "no version line"
if [ -f "$file" ]; then
    # The identification file, read by Python's own INI parser.
    /usr/bin/python3 - "$file" "$application" "$version" "$module_type" <<'PY' || fail "the file's contents"
import configparser, sys
path, application, version, module_type = sys.argv[1:]
ini = configparser.ConfigParser()
ini.optionxform = str
with open(path, encoding="utf-8-sig") as f:
    ini.read_file(f)
section = ini["KANDROS"]
found = (section.get("Application"), section.get("Version"), section.get("ModulType"))
if found != (application, version, module_type):
    sys.exit(f"[KANDROS] holds {found}")
PY
else
    fail "create made no $file"
fi

# Creating again keeps a section another program added.
printf '\r\n[Other]\r\nKey=kept\r\n' >>"$file"
run "$create"
expect_code 0 "create again"
grep -qx $'Key=kept\r' "$file" || fail "a second create lost the other section"

run "$delete"
expect_code 0 "delete"
expect_line "Todo = Delete" "delete"
[ ! -e "$file" ] || fail "delete left $file"
run "$delete"
expect_code 0 "delete of a missing file"

# Refused values: exit 2, the reason printed, nothing made.
for argument in "Todo|Create;Application|$application;Version|$version;ModuleType|00000000ff" \
    "Todo|Create;Application|$application;Version|$version;ModuleType|00000000F" \
    "Todo|Create;Application|$application;Version|2.1/../x;ModuleType|$module_type"; do
    run "$argument"
    expect_code 2 "$argument"
    grep -qE '^Refused: (ModuleType|Version) must be .*; no file was touched\.$' <<<"$output" ||
        fail "no clear reason for: $argument"
done
[ -z "$(find "$work/share" -name '*.kanreg')" ] || fail "a refused argument made a file"

# Nothing to do: no argument, an unknown Todo, an empty Application.
for argument in "" "${create/Todo|Create/Todo|create}" "${create/Application|$application/Application|}"; do
    run "$argument"
    expect_code 0 "nothing to do: '$argument'"
done
[ -z "$(find "$work/share" -name '*.kanreg')" ] || fail "an argument with nothing to do made a file"

# A failure says why: the shared folder cannot be made (a file stands in its place).
: >"$work/share/VORN/Common.tmp" && rm -rf "$work/share/VORN/Common" && mv "$work/share/VORN/Common.tmp" "$work/share/VORN/Common"
run "$create"
expect_code 1 "create where the folder cannot be made"
grep -q "cannot be created" <<<"$output" || fail "no reason for the failed create"

if [ "$failures" -ne 0 ]; then
    echo "regvane.sh: $failures check(s) failed" >&2
    exit 1
fi
echo "regvane.sh: all checks passed"
