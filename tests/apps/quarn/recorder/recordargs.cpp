// A stand-in for the programs the launchers start: appends its working
// folder, its own name and its arguments to the file named by
// QUARN_TEST_RECORD, one line each ("start", "folder ...", "program ...",
// "arg ..."), and ends with code 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* record = std::getenv("QUARN_TEST_RECORD");
    if (!record || !*record) return 1;
    FILE* f = std::fopen(record, "a");
    if (!f) return 1;
    char cwd[4096];
    const char* slash = std::strrchr(argv[0], '/');
    std::fprintf(f, "start\nfolder %s\nprogram %s\n", getcwd(cwd, sizeof cwd) ? cwd : "?", slash ? slash + 1 : argv[0]);
    for (int i = 1; i < argc; ++i) std::fprintf(f, "arg %s\n", argv[i]);
    std::fclose(f);
    return 0;
}
