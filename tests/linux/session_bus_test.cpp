/*
 * Tests how the session bus address is chosen from DBUS_SESSION_BUS_ADDRESS or from a socket named
 * bus under XDG_RUNTIME_DIR, and how preventSessionBusAutolaunch disables the bus only when
 * neither is usable. Every test works in its own temporary runtime directory. TestVariable members
 * restore both environment variables when the fixture is destroyed, which happens after TearDown.
 * Reachability is checked by really connecting with GIO.
 */
#include "platform/linux/session_bus/session_bus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace platform::linux_desktop {
namespace {

// The test's own value of an environment variable, the old one back when it ends.
class TestVariable {
public:
    explicit TestVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name))
            old_ = value;
    }
    // Restores the old value, or unsets the variable if it had none.
    ~TestVariable() { set(old_); }
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class SessionBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Characters that mean something in a bus address.
        runtime = std::filesystem::temp_directory_path() /
                  ("session bus,test;" + std::to_string(::getpid()) + "=%");
        std::filesystem::create_directories(runtime);
    }
    void TearDown() override {
        if (listener >= 0)
            ::close(listener);
        std::filesystem::remove_all(runtime);
    }

    void listenAtTheUsersBus() {
        // Listens at runtime/bus. A backlog of 1 lets one client connect without an accept call.
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        const std::string path = (runtime / "bus").string();
        // The address is zero-initialised and the path is kept strictly shorter than sun_path, so
        // the copied path stays NUL-terminated.
        ASSERT_LT(path.size(), sizeof(at.sun_path));
        std::memcpy(at.sun_path, path.c_str(), path.size());
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
    }

    // Whether a client given `address` reaches our listening socket.
    static bool reaches(const std::string& address) {
        GError* error = nullptr;
        // Only the connection is checked; no D-Bus messages are exchanged.
        GIOStream* stream =
            g_dbus_address_get_stream_sync(address.c_str(), nullptr, nullptr, &error);
        if (!stream) {
            ADD_FAILURE() << address << ": " << error->message;
            g_error_free(error);
            return false;
        }
        g_object_unref(stream);
        return true;
    }

    std::filesystem::path runtime;
    int listener = -1;
    TestVariable address{"DBUS_SESSION_BUS_ADDRESS"};
    TestVariable runtimeDir{"XDG_RUNTIME_DIR"};
};

TEST_F(SessionBusTest, TheNamedAddressElseNoneWhereTheUsersBusIsMissing) {
    // A regular file sits where the socket would be, so the user's bus counts as missing.
    std::ofstream(runtime / "bus") << "not a socket";
    const struct {
        std::optional<std::string> named;
        bool withRuntimeDir;
        std::string expected;
    } cases[] = {
        {"unix:path=/run/elsewhere", true, "unix:path=/run/elsewhere"},
        {"disabled:", true, ""},
        {std::nullopt, true, ""},
        {"", true, ""},
        {std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        address.set(c.named);
        runtimeDir.set(c.withRuntimeDir ? std::optional(runtime.string()) : std::nullopt);
        // An explicit address is returned as given. "disabled:", an empty or unset address without
        // a socket, and a missing runtime directory all give an empty string.
        EXPECT_EQ(sessionBusAddress(), c.expected) << c.named.value_or("(unset)");
        EXPECT_EQ(hasSessionBus(), !c.expected.empty());
    }
}

TEST_F(SessionBusTest, WithoutAnAddressTheUsersBusIsFoundWhateverItsDirectoryIsCalled) {
    listenAtTheUsersBus();
    runtimeDir.set(runtime.string());
    // Both the unset and the empty address fall back to the socket. Reaching it shows that the odd
    // directory name survives inside the address.
    for (const auto& named : {std::optional<std::string>(), std::optional<std::string>("")}) {
        address.set(named);
        EXPECT_TRUE(reaches(sessionBusAddress()));
    }
}

TEST_F(SessionBusTest, TheStartUpGuardDisablesTheBusOnlyWhereThereIsNone) {
    runtimeDir.set(runtime.string());
    address.set(std::nullopt);
    preventSessionBusAutolaunch();
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
    EXPECT_FALSE(hasSessionBus());

    listenAtTheUsersBus();
    // Clears the "disabled:" that the first call left behind.
    address.set(std::nullopt);
    preventSessionBusAutolaunch();
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    EXPECT_TRUE(hasSessionBus());
}

}  // namespace
}  // namespace platform::linux_desktop
