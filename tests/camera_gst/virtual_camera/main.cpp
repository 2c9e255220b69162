#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

// Every test here sees the virtual camera plugin and nothing else: its node lives in a fresh
// directory, the registry is this program's own, and there is no PipeWire server to find.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests re-run this program, so they start from the same clean process state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    camera_test::TempDir scratch;
    // Open to everyone, so that only the node's own mode decides whether it can be opened.
    chmod(scratch.path().c_str(), 0755);
    std::filesystem::create_directory(scratch.path() + "/runtime");
    setenv("GST_PLUGIN_PATH", TAVELIN_VCAM_PLUGIN_DIR, 1);
    setenv("GST_REGISTRY", TAVELIN_VCAM_REGISTRY, 1);
    setenv("TAVELIN_VCAM_NODE", (scratch.path() + "/video0").c_str(), 1);
    setenv("TAVELIN_VCAM_NAME", "Tavelin Test Camera", 1);
    setenv("XDG_RUNTIME_DIR", (scratch.path() + "/runtime").c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    return RUN_ALL_TESTS();
}
