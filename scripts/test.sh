#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the whole program with its
# end-to-end tests, and the system on the headless platform alone under AddressSanitizer and
# UndefinedBehaviorSanitizer (which also proves the core needs no desktop library).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELIN_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# The Debian package of that build: its contents and metadata, and its program run once as
# installed.
tests/package/check-package.sh build

cmake -S . -B build-sanitize -DTAVELIN_LINUX_BACKEND=OFF -DTAVELIN_SANITIZE=address,undefined \
    -DTAVELIN_BENCHMARKS=OFF -DTAVELIN_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

# The queues, camera callbacks and the log cross threads: the system's tests once more under
# ThreadSanitizer.
cmake -S . -B build-tsan -DTAVELIN_LINUX_BACKEND=OFF -DTAVELIN_SANITIZE=thread \
    -DTAVELIN_BENCHMARKS=OFF -DTAVELIN_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-tsan -j"$jobs" --target tavelin_tests
ctest --test-dir build-tsan --output-on-failure -j"$jobs"
