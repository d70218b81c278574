// standin: a stand-in for an outside program started by a step. The test chooses what
// it does through its environment:
//
//   STANDIN_RECORD   file that receives the arguments, one per line, exactly as given
//   STANDIN_SCRIPT   file that receives a byte copy of the file named by the last argument
//                    (the script of a flashing tool), when that file exists
//   STANDIN_STDOUT   text written to the standard output
//   STANDIN_STDERR   text written to the error output
//   STANDIN_FLOOD    number of further bytes written to the standard output
//   STANDIN_WAIT_MS  milliseconds to wait before ending; "forever" waits until killed
//   STANDIN_WAIT_FILE  waits until this file exists before ending
//   STANDIN_CRASH    "1": end through a segmentation fault instead of exiting
//   STANDIN_EXIT     exit code (default 0)
//
// The record is complete before the program waits, so a test can see that it runs.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <sys/resource.h>

namespace {

const char *env(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? value : nullptr;
}

bool copyFile(const char *from, const char *to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return bool(out);
}

} // namespace

int main(int argc, char **argv)
{
    if (const char *record = env("STANDIN_RECORD")) {
        // Written to a temporary name first: a test polling for the record never sees half.
        const std::string partial = std::string(record) + ".part";
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
        out.close();
        std::rename(partial.c_str(), record);
    }
    if (const char *script = env("STANDIN_SCRIPT")) {
        if (argc > 1)
            copyFile(argv[argc - 1], script);
    }
    if (const char *text = env("STANDIN_STDOUT"))
        std::fputs(text, stdout);
    if (const char *flood = env("STANDIN_FLOOD")) {
        static char block[65536];
        std::memset(block, 'x', sizeof block);
        long long left = std::atoll(flood);
        while (left > 0) {
            const long long room = static_cast<long long>(sizeof block);
            const size_t chunk = size_t(left < room ? left : room);
            if (std::fwrite(block, 1, chunk, stdout) != chunk)
                break;
            left -= static_cast<long long>(chunk);
        }
    }
    std::fflush(stdout);
    if (const char *text = env("STANDIN_STDERR"))
        std::fputs(text, stderr);
    std::fflush(stderr);

    if (const char *wait = env("STANDIN_WAIT_MS")) {
        if (std::strcmp(wait, "forever") == 0) {
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(wait)));
    }
    if (const char *file = env("STANDIN_WAIT_FILE")) {
        while (!std::ifstream(file))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (const char *crash = env("STANDIN_CRASH")) {
        if (std::strcmp(crash, "1") == 0) {
            // No core file for an intended crash.
            struct rlimit none = {0, 0};
            setrlimit(RLIMIT_CORE, &none);
            std::signal(SIGSEGV, SIG_DFL);
            std::raise(SIGSEGV);
        }
    }
    const char *code = env("STANDIN_EXIT");
    return code ? std::atoi(code) : 0;
}
