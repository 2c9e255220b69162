/*
 * Checks PipeWireGraph, which takes registry globals through add() and remove() and answers
 * whether a camera node, found by name, is consumed by a process other than a given one. Clients
 * carry a process id, nodes name their client, and links name their output and input nodes. A link
 * out of the camera to a node of another process, or of unknown origin, makes the camera busy.
 * Portal-made clients stay unresolved until addClientInfo gives a process id. A Camera-role
 * capture stream from another process counts even before it is linked.
 */
#include "platform/linux/camera/busy/pipewire_graph.h"

#include <gtest/gtest.h>
#include <pipewire/pipewire.h>

#include <string>
#include <utility>
#include <vector>

namespace platform::gst {
namespace {

// The camera is followed by this name across node ids; 36 is its first id.
constexpr const char* camera = "camera-node";
constexpr std::uint32_t cameraId = 36;
// The process id the tests treat as this program's own.
constexpr pid_t self = 1000;

// Announces a global as the registry does: its type and string properties.
void announce(PipeWireGraph& graph, std::uint32_t id, const char* type,
              std::vector<std::pair<const char*, std::string>> props) {
    // spa_dict_item holds only pointers, so the strings in props must outlive the call to add().
    std::vector<spa_dict_item> items;
    for (const auto& [key, value] : props) {
        items.push_back(SPA_DICT_ITEM_INIT(key, value.c_str()));
    }
    spa_dict dict = SPA_DICT_INIT(items.data(), static_cast<std::uint32_t>(items.size()));
    graph.add(id, type, &dict);
}

void client(PipeWireGraph& graph, std::uint32_t id, pid_t pid) {
    announce(graph, id, PW_TYPE_INTERFACE_Client, {{PW_KEY_SEC_PID, std::to_string(pid)}});
}

void node(PipeWireGraph& graph, std::uint32_t id, std::uint32_t clientId,
          std::string name = "stream") {
    announce(graph, id, PW_TYPE_INTERFACE_Node,
             {{PW_KEY_NODE_NAME, name}, {PW_KEY_CLIENT_ID, std::to_string(clientId)}});
}

// Every link is made by client 31, which is never announced; links are judged by their two ends,
// not by who made them.
void link(PipeWireGraph& graph, std::uint32_t id, std::uint32_t output, std::uint32_t input) {
    announce(graph, id, PW_TYPE_INTERFACE_Link,
             {{PW_KEY_LINK_OUTPUT_NODE, std::to_string(output)},
              {PW_KEY_LINK_INPUT_NODE, std::to_string(input)},
              {PW_KEY_CLIENT_ID, "31"}});
}

class PipeWireGraphTest : public ::testing::Test {
protected:
    // Client 35 (pid 500) owns the camera node, client 40 (this process) owns node 41, and client
    // 50 (pid 2000) owns node 51.
    void SetUp() override {
        // The camera's producer, our own consumer, and another program's client.
        client(graph, 35, 500);
        node(graph, cameraId, 35, camera);
        client(graph, 40, self);
        node(graph, 41, 40);
        client(graph, 50, 2000);
        node(graph, 51, 50);
    }
    PipeWireGraph graph;
};

TEST_F(PipeWireGraphTest, OurOwnConsumerDoesNotMakeTheCameraBusy) {
    link(graph, 60, cameraId, 41);
    EXPECT_FALSE(graph.consumedByOtherProcess(camera, self));
}

TEST_F(PipeWireGraphTest, AnotherProcessConsumingMakesItBusyUntilItsLinkGoes) {
    // Seen from pid 2000, its own consumer does not count, but once our link is there too, the
    // camera is busy for it.
    link(graph, 61, cameraId, 51);
    EXPECT_TRUE(graph.consumedByOtherProcess(camera, self));
    EXPECT_FALSE(graph.consumedByOtherProcess(camera, 2000)) << "as seen from that process";
    link(graph, 60, cameraId, 41);
    EXPECT_TRUE(graph.consumedByOtherProcess(camera, 2000)) << "and now we watch too";
    graph.remove(61);
    EXPECT_FALSE(graph.consumedByOtherProcess(camera, self));
}

TEST_F(PipeWireGraphTest, OnlyLinksOutOfThisNodeCount) {
    // Link 61 feeds into the camera and link 62 comes from node 99, which was never announced;
    // neither leaves the camera. A name that was never announced is never busy.
    link(graph, 61, 51, cameraId);
    link(graph, 62, 99, 51);
    EXPECT_FALSE(graph.consumedByOtherProcess(camera, self));
    EXPECT_FALSE(graph.consumedByOtherProcess("another-camera", self));
}

TEST_F(PipeWireGraphTest, AConsumerOfUnknownOriginCountsAsAnotherProgram) {
    // Node 77 was never announced, so its owner is unknown and it counts as another program.
    link(graph, 63, cameraId, 77);
    EXPECT_TRUE(graph.consumedByOtherProcess(camera, self));
    graph.remove(63);
    // With client 40 removed, node 41 can no longer be traced to our pid.
    graph.remove(40);
    link(graph, 64, cameraId, 41);
    EXPECT_TRUE(graph.consumedByOtherProcess(camera, self)) << "our client's record is gone";
    // A pid that does not parse leaves the client without a process, which also counts as another
    // program.
    announce(graph, 65, PW_TYPE_INTERFACE_Client, {{PW_KEY_SEC_PID, "not a number"}});
    node(graph, 66, 65);
    graph.remove(64);
    link(graph, 67, cameraId, 66);
    EXPECT_TRUE(graph.consumedByOtherProcess(camera, self)) << "a client without a process";
}

TEST_F(PipeWireGraphTest, ACameraThatReturnsAsANewNodeIsFollowedByItsName) {
    link(graph, 61, cameraId, 51);
    graph.remove(61);
    // The camera node goes and comes back as id 70 under the same name, and busy follows it there.
    graph.remove(cameraId);
    node(graph, 70, 35, camera);
    EXPECT_FALSE(graph.consumedByOtherProcess(camera, self));
    link(graph, 71, 70, 51);
    EXPECT_TRUE(graph.consumedByOtherProcess(camera, self));
}

TEST_F(PipeWireGraphTest, APortalMadeClientIsTheProcessItSaysItIsOnceItsPropertiesAreKnown) {
    constexpr pid_t portal = 3000;
    for (std::uint32_t clientId : {80u, 90u}) {
        // Both clients state the portal's pid 3000 with access portal; the globals alone do not
        // say whose streams they are.
        announce(graph, clientId, PW_TYPE_INTERFACE_Client,
                 {{PW_KEY_SEC_PID, std::to_string(portal)}, {PW_KEY_ACCESS, "portal"}});
        node(graph, clientId + 1, clientId);
    }
    link(graph, 82, cameraId, 81);
    // With portal clients announced, the graph reports that it still needs their info.
    EXPECT_TRUE(graph.awaitingClients());

    auto info = [&](std::uint32_t clientId, const char* pid) {
        spa_dict_item items[] = {SPA_DICT_ITEM_INIT(PW_KEY_ACCESS, "portal"),
                                 SPA_DICT_ITEM_INIT(PW_KEY_APP_PROCESS_ID, pid)};
        // Without a pid only the access item is given, as from a client that never says which
        // process it is.
        spa_dict dict = SPA_DICT_INIT(items, pid ? 2u : 1u);
        graph.addClientInfo(clientId, &dict);
    };
    info(80, std::to_string(self).c_str());
    info(90, nullptr);
    EXPECT_FALSE(graph.awaitingClients()) << "a client that never says stays unknown";
    EXPECT_FALSE(graph.consumedByOtherProcess(camera, self)) << "our stream through the portal";
    // Seen from the portal's pid, our stream belongs to another process.
    EXPECT_TRUE(graph.consumedByOtherProcess(camera, portal)) << "not the portal's own";
    // Client 90 gave no process id, so its node 91 counts as another program.
    link(graph, 92, cameraId, 91);
    EXPECT_TRUE(graph.consumedByOtherProcess(camera, self));
}

TEST_F(PipeWireGraphTest, AnotherProcessOpeningACameraStreamClaimsTheCameraBeforeItIsLinked) {
    auto stream = [&](std::uint32_t id, std::uint32_t clientId, const char* mediaClass,
                      const char* role) {
        announce(graph, id, PW_TYPE_INTERFACE_Node,
                 {{PW_KEY_NODE_NAME, "stream"},
                  {PW_KEY_CLIENT_ID, std::to_string(clientId)},
                  {PW_KEY_MEDIA_CLASS, mediaClass},
                  {PW_KEY_MEDIA_ROLE, role}});
    };
    // Our own camera stream, another process's screen-capture input and that process's video
    // output do not claim the camera; only its Camera-role input does, until it is removed.
    stream(41, 40, "Stream/Input/Video", "Camera");
    stream(51, 50, "Stream/Input/Video", "Screen");
    stream(52, 50, "Stream/Output/Video", "Camera");
    EXPECT_FALSE(graph.consumedByOtherProcess(camera, self)) << "ours, a screen capture, a sender";
    stream(53, 50, "Stream/Input/Video", "Camera");
    EXPECT_TRUE(graph.consumedByOtherProcess(camera, self));
    graph.remove(53);
    EXPECT_FALSE(graph.consumedByOtherProcess(camera, self));
}

TEST_F(PipeWireGraphTest, ALinkWithoutBothEndsIsIgnored) {
    // A link that names only its output node has no consumer to judge.
    announce(graph, 61, PW_TYPE_INTERFACE_Link, {{PW_KEY_LINK_OUTPUT_NODE, "36"}});
    EXPECT_FALSE(graph.consumedByOtherProcess(camera, self));
}

}  // namespace
}  // namespace platform::gst
