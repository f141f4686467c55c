# The sanitized build that scripts/test and scripts/tour share (sourced).
# QUARN_COMPILER picks it: clang (the default; folder build-test-clang, one
# build for the tests, the benchmarks and the fuzz targets) or gcc (folder
# build-test). QUARN_TEST_BUILD_DIR names another folder; QUARN_UNITY=OFF
# turns the unity build off. Sets BUILD_DIR and COMPILER.
# ccache hits across clones of the repository in other folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
COMPILER=${QUARN_COMPILER:-clang}
case $COMPILER in
  clang)
    BUILD_DIR=${QUARN_TEST_BUILD_DIR:-build-test-clang}
    compiler_args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUARN_FUZZ=ON) ;;
  gcc)
    BUILD_DIR=${QUARN_TEST_BUILD_DIR:-build-test}
    # The system's default compiler, named as before, so the compiler
    # cache's entries for this build stay valid.
    compiler_args=(-DQUARN_FUZZ=OFF) ;;
  *)
    echo "QUARN_COMPILER is clang or gcc, not '$COMPILER'"
    exit 2 ;;
esac

# Configures the build folder.
configure_test_build() {
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-O1 -g1" -DCMAKE_C_FLAGS="-O1 -g1" \
    -DQUARN_SANITIZE=ON -DQUARN_TESTS=ON -DQUARN_BENCH=ON \
    -DQUARN_UNITY="${QUARN_UNITY:-ON}" "${compiler_args[@]}" >/dev/null
}
