# Shared by the build scripts: compiles through ccache when it is installed, so that a second build
# of unchanged sources (another build type's twin, a fresh clone on the same machine) is quick.
# Source it. Sets build_cache_args, extra arguments for cmake's configure step.
build_cache_args=()
if command -v ccache >/dev/null; then
    build_cache_args=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
