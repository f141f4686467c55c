// Capture: a tone played into a PulseAudio null sink that the test starts is
// recorded from the sink's monitor into a WAVE file. Where no sound server
// or no capture device can be had, the test says so and is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "basic/sound/soundstream.h"
#include "fixtures.h"
#include "support/tempdir.h"

extern char** environ;

using namespace fx;

namespace {

// A private PulseAudio server with one null sink, ended by its process id.
class NullSinkServer {
public:
    explicit NullSinkServer(const std::filesystem::path& dir) : dir_(dir) {}
    ~NullSinkServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    // Empty on success, else why not.
    std::string Start() {
        std::string socket = (dir_ / "native").string();
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        setenv("HOME", dir_.c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", dir_.c_str(), 1);
        std::string sink = "module-null-sink sink_name=quarn_sink";
        std::string proto = "module-native-protocol-unix socket=" + socket + " auth-anonymous=1";
        const char* argv[] = {"pulseaudio",        "-n",   "--daemonize=no", "--exit-idle-time=-1",
                              "--use-pid-file=no", "-L",   sink.c_str(),     "-L",
                              proto.c_str(),       nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawnp(&pid_, "pulseaudio", &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            pid_ = -1;
            return "pulseaudio cannot be started";
        }
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!std::filesystem::exists(socket)) return "pulseaudio did not open its socket";
        setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        // Record from what the sink plays.
        const char* pactl[] = {"pactl", "set-default-source", "quarn_sink.monitor", nullptr};
        pid_t p = -1;
        if (posix_spawnp(&p, "pactl", nullptr, nullptr, const_cast<char**>(pactl), environ) == 0) {
            int status = 0;
            waitpid(p, &status, 0);
        }
        return {};
    }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

TEST(Capture, RecorderWritesThePlayedSignal) {
    quarn::test::TempDir dir;
    NullSinkServer server(dir.Path());
    std::string why = server.Start();
    if (!why.empty()) GTEST_SKIP() << "no capture device: " << why;
    // The sound library picks its back ends when first used.
    setenv("ALSOFT_DRIVERS", "pulse", 1);

    MemoryFiles files;
    files.Add("tone.wav", Wave(MakePcmFormat(1, 44100, 16), Sine(44100, 1, 44100, 441, 0.6)));
    CWaveIO io;
    if (!io.Init(nullptr, nullptr, MakePcmFormat(2, 44100, 16)))
        GTEST_SKIP() << "no output device through the null sink (sound library started with other drivers)";
    auto path = dir.File("rec.wav");
    auto rec = std::make_unique<CWIBFileRecorder>();
    if (!rec->Init(&io, MakePcmFormat(2, 44100, 16), path.c_str()))
        GTEST_SKIP() << "no capture device opened";
    EXPECT_EQ(rec->BlockSize, 8820u);
    EXPECT_EQ(io.InBufs.Count, 1u);
    CWOBStatic tone;
    ASSERT_TRUE(tone.Load(&io, "tone.wav", 0, false));
    tone.PlayFlags = DSBPLAY_LOOPING;
    tone.Play();
    rec->CurBlock = -4;  // the first four blocks are skipped
    rec->Start();
    // The server takes a moment to start the monitor; then 20 blocks.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (rec->BlocksTaken() < 24 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(rec->BlocksTaken(), 24u) << "capture stalled";
    EXPECT_GE(rec->CurBlock.load(), 0);
    rec.reset();  // stops, joins the thread, completes the file
    EXPECT_EQ(io.InBufs.Count, 0u);

    SetSoundOpener(nullptr);
    CSoundFile f;
    ASSERT_TRUE(f.Open(path.c_str()));
    EXPECT_EQ(f.Format.Channels, 2);
    EXPECT_EQ(f.DataBytes % 8820, 0u);
    ASSERT_GE(f.DataBytes, 8820u * 20) << "20 blocks after the four skipped ones";
    std::vector<int16_t> s(f.DataBytes / 2);
    ASSERT_EQ(f.Read(s.data(), f.DataBytes), f.DataBytes);
    // The last half: a 441 Hz tone at a good level in both channels. The
    // power is measured at the tone's frequency and beside it (Goertzel), so
    // a short dropout of the server under load does not matter.
    size_t from = s.size() / 2 & ~size_t(1);
    for (int ch = 0; ch < 2; ++ch) {
        auto power = [&](double hz) {
            double w = 2 * M_PI * hz / 44100, c = 2 * std::cos(w), s1 = 0, s2 = 0;
            for (size_t i = from + ch; i < s.size(); i += 2) {
                double s0 = s[i] / 32768.0 + c * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            return s1 * s1 + s2 * s2 - c * s1 * s2;
        };
        double sum = 0;
        for (size_t i = from + ch; i < s.size(); i += 2) sum += double(s[i]) * s[i];
        double frames = (s.size() - from) / 2.0;
        EXPECT_GT(std::sqrt(sum / frames), 0.05 * 32767) << "channel " << ch;
        EXPECT_GT(power(441), 50 * power(600)) << "channel " << ch;
        EXPECT_GT(power(441), 50 * power(300)) << "channel " << ch;
    }
}

}  // namespace
