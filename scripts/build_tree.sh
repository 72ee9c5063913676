# Sourced by the build and test scripts: `configure_tree DIR CMAKE_ARGS...` configures one build
# tree quietly, with Ninja for a new tree (its scheduling keeps both processors busy to the end);
# a tree made earlier keeps the generator it was made with.
configure_tree() {
  local dir=$1
  shift
  local generator=()
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S . -B "$dir" "${generator[@]}" "$@" >/dev/null
}
