// Two processes: this test hosts, the command-line test client lists the
// host and joins it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>
#include <sstream>

#include "netkit.h"

// Drives a separate client process against a host living in the test process. RunClient starts the
// client binary, hands it the discovery port through its environment, and returns its exit code
// and captured output. The test lists the host, then joins with the right password while a helper
// thread answers from the host side, and last tries a wrong password. The child is judged by its
// printed text, the host by the messages its Recorder kept.
extern char** environ;

using namespace nettest;

namespace {

// Writes the bytes in stored order, high half first, so 0x3F becomes 3F. Hyphens after bytes 3, 5,
// 7 and 9 give groups of 8-4-4-4-12 digits.
std::string ToText(const NetGuid& g) {
    static const char* d = "0123456789ABCDEF";
    std::string s = "{";
    for (int i = 0; i < 16; ++i) {
        s += d[g.Bytes[i] >> 4];
        s += d[g.Bytes[i] & 15];
        if (i == 3 || i == 5 || i == 7 || i == 9) s += '-';
    }
    return s + "}";
}

class CrossProcessTest : public LoopbackTest {
protected:
    // Runs the test client with the words, its output into a file; its exit
    // code, or -1 when it had to be stopped after 20 seconds.
    int RunClient(std::vector<std::string> words, std::string* out) {
        const std::string exe = QUARN_BINARY_DIR "/tests/netclient";
        const std::string outPath = ::testing::TempDir() + "netclient_" + std::to_string(getpid()) + ".txt";
        std::vector<std::string> env;
        // An inherited port entry is left out, so the child sees just the one added below and
        // cannot pick up an older value.
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("QUARN_NET_TEST_PORT=", 0) != 0) env.push_back(*e);
        env.push_back("QUARN_NET_TEST_PORT=" + std::to_string(discoveryPort_));
        std::vector<char*> envp, argv{const_cast<char*>(exe.c_str())};
        // Pointers are taken once env is complete: a later push_back could move the strings and
        // leave them dangling. Both arrays must end in a null pointer.
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // -2 tells a failed start from the -1 of a stopped child; out is left untouched.
        if (spawned != 0) return -2;
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int code = -1;
        for (;;) {
            // WNOHANG returns 0 while the child runs, so the loop can also watch the deadline. A
            // child ended by a signal gives -1.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > until) {
                kill(pid, SIGKILL);  // our own child, by its id
                // This blocking wait reaps the killed child, which would otherwise stay a zombie;
                // code remains -1.
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(outPath);
        std::stringstream ss;
        ss << in.rdbuf();
        *out = ss.str();
        std::remove(outPath.c_str());
        return code;
    }
};

TEST_F(CrossProcessTest, AnotherProcessListsTheHostJoinsAndExchangesMessages) {
    Recorder hostRec;
    NetServer server;
    NetAppDesc desc = Desc(8, "door");
    desc.SessionName = "Across";
    ASSERT_TRUE(StartHost(server, hostRec, desc));
    const std::string app = ToText(app_);
    const std::string port = std::to_string(server.GamePort());

    std::string out;
    ASSERT_EQ(RunClient({"list", "--app", app, "--seconds", "1"}, &out), 0);
    EXPECT_NE(out.find("host 127.0.0.1:" + port + " name=\"Across\" players=1/8"), std::string::npos) << out;

    // The child joins, says hello and waits for one message.
    std::thread answer([&] {
        // Runs beside RunClient, which holds the main thread until the child exits. On a timeout
        // it just returns, so the join below still finishes.
        if (!hostRec.WaitFor(NetMsg::Receive, 1, 15000)) return;
        const Heard hello = hostRec.First(NetMsg::Receive);
        const char welcome[] = "welcome";
        server.SendTo(hello.player, reinterpret_cast<const uint8_t*>(welcome), sizeof welcome, 0, kNetSendGuaranteed);
    });
    const int code = RunClient({"join", "127.0.0.1:" + port, "--app", app, "--password", "door", "--mod", "demo",
                                "--send", "hello", "--expect", "1", "--seconds", "10"},
                               &out);
    // No ASSERT may stand between the thread's start and this join: its early return would destroy
    // a joinable thread and terminate the program.
    answer.join();
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find("connected "), std::string::npos) << out;
    // sizeof counts the closing zero as well: 7 letters + 1 = 8 bytes.
    EXPECT_NE(out.find(" 8 welcome"), std::string::npos) << out;
    ASSERT_TRUE(hostRec.WaitFor(NetMsg::Receive));
    const Heard hello = hostRec.First(NetMsg::Receive);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(hello.data.data())), "hello");
    EXPECT_EQ(hostRec.First(NetMsg::IndicateConnect).data.size(), 84u);  // the connect record
    ASSERT_TRUE(hostRec.WaitFor(NetMsg::DestroyPlayer));                 // it left when done

    // A wrong password is refused in the other process too.
    EXPECT_EQ(RunClient({"join", "127.0.0.1:" + port, "--app", app, "--password", "window", "--seconds", "5"}, &out), 1);
    EXPECT_NE(out.find("refused InvalidPassword"), std::string::npos) << out;
}

}  // namespace
