# Sourced by the scripts that run a tool: `needs TOOL:PACKAGE...` stops the script with one
# line that names each missing tool, its package and what installs it, so that no check passes
# or fails obscurely for want of its tool.
needs() {
  local missing=() pair
  for pair; do
    command -v "${pair%%:*}" >/dev/null || missing+=("${pair%%:*} (package ${pair#*:})")
  done
  ((${#missing[@]} == 0)) && return 0
  echo "${0##*/}: missing ${missing[*]}: scripts/install-deps installs it" >&2
  exit 1
}
