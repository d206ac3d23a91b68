# Sourced by the editor tests. planted_project SOURCE DIR: a copy of the oneshot example in
# DIR with three lines at its end: two errors (47 at NOWHERE, 54 at NOTHING) and a jump
# to a label of the example.
planted_project() {
  mkdir -p "$2"
  cp "$1/examples/oneshot/oneshot.asc" "$1/examples/oneshot/evtlib.inc" "$2/"
  printf '\tGOTO NOWHERE.\n\tAU A := NOTHING.\n\tGOTO OS_CANCEL.\n' >> "$2/oneshot.asc"
}
