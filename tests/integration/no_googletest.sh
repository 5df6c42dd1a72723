# Configures the tree as if GoogleTest were not installed: without the tests
# that succeeds, and with them it fails with a message that names the
# package to install.
set -eu
source=$1
generator=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake -S "$source" -B "$work/off" -G "$generator" -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "configure without GoogleTest and without the tests"; }
if cmake -S "$source" -B "$work/on" -G "$generator" -DBUILD_TESTING=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/log" 2>&1; then
  fail "configure with the tests but without GoogleTest succeeded"
fi
grep -q 'install the Debian package libgtest-dev' "$work/log" ||
  { cat "$work/log"; fail "no package named when GoogleTest is missing"; }
echo "configuring without GoogleTest: works without the tests, names libgtest-dev with them"
