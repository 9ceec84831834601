// A set of files replaced together: a writer killed at any step leaves the
// old set or the new one once the next write to one of its folders has run.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "files/file_set.h"
#include "files/safe_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ks::test::ReadAll;

int g_stopAt = -1;
void StopHere(int step) {
    if (step == g_stopAt) _exit(0);
}
void WaitHere(int step) {
    if (step == g_stopAt) pause();
}

std::vector<ks::FileToWrite> Set(const std::vector<std::string>& paths, const std::string& text) {
    std::vector<ks::FileToWrite> files;
    for (const std::string& p : paths) files.push_back({p, std::vector<std::uint8_t>(text.begin(), text.end())});
    return files;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> Ours(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(".kst", 0) == 0) found.push_back(e.path().string());
    std::sort(found.begin(), found.end());
    return found;
}

// Runs a write of the new set in a child that ends itself at the given step;
// true when the write got through every step.
bool WriteNewSetStoppingAt(int step, const std::vector<std::string>& paths, void (*hook)(int), pid_t* live = nullptr) {
    const pid_t pid = fork();
    if (pid == 0) {
        g_stopAt = step;
        ks::fileset::SetStepHook(hook);
        _exit(ks::WriteFilesAtomically(Set(paths, "new")).ok ? 3 : 1);
    }
    if (live) {
        *live = pid;
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 3;
}

TEST(FileSet, AKillAtAnyStepLeavesTheOldSetOrTheNewAfterTheNextWrite) {
    ks::test::TempDir a, b;
    // Two files beside each other and one in another folder, as an export
    // of a runtime file with its C source writes them.
    const std::vector<std::string> paths = {a.File("net.ksr"), a.File("inputsoutputs.h"), b.File("k_net.c")};
    bool sawOld = false, sawNew = false;
    for (int step = 0; step < 50; ++step) {
        ASSERT_TRUE(ks::WriteFilesAtomically(Set(paths, "old")).ok);
        const bool finished = WriteNewSetStoppingAt(step, paths, StopHere);
        // The next write goes to one folder only; the other folder's part of
        // the set is settled by the same recovery.
        const ks::test::TempDir& next = step % 2 ? b : a;
        ASSERT_TRUE(ks::WriteFileAtomically(next.File("other.txt"), std::string("x")).ok);
        const std::string first = ReadAll(paths[0]);
        ASSERT_TRUE(first == "old" || first == "new") << "step " << step;
        for (const std::string& p : paths) EXPECT_EQ(ReadAll(p), first) << p << " after a stop at step " << step;
        for (const std::string& f : Ours(a.Path()) + Ours(b.Path()))
            EXPECT_EQ(f.find("/.kstmp-"), std::string::npos) << f << " after a stop at step " << step;
        // A journal cut short before it named anything may wait for a write
        // to its own folder.
        ASSERT_TRUE(ks::WriteFileAtomically((step % 2 ? a : b).File("other.txt"), std::string("x")).ok);
        EXPECT_EQ(Ours(a.Path()), std::vector<std::string>{}) << "step " << step;
        EXPECT_EQ(Ours(b.Path()), std::vector<std::string>{}) << "step " << step;
        (first == "old" ? sawOld : sawNew) = true;
        if (finished) break;
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

TEST(FileSet, ASetWhoseWriterStillRunsIsLeftAlone) {
    ks::test::TempDir a;
    const std::vector<std::string> paths = {a.File("one"), a.File("two")};
    ASSERT_TRUE(ks::WriteFilesAtomically(Set(paths, "old")).ok);
    for (int step : {2, 4}) {  // a temporary named; the set decided
        pid_t pid = 0;
        WriteNewSetStoppingAt(step, paths, WaitHere, &pid);
        for (int i = 0; i < 500 && Ours(a.Path()).size() < 2; ++i) usleep(10000);
        const std::vector<std::string> before = Ours(a.Path());
        ks::fileset::RecoverSets(a.Path());
        EXPECT_EQ(Ours(a.Path()), before) << "step " << step;
        EXPECT_EQ(ReadAll(paths[0]), "old");
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ks::fileset::RecoverSets(a.Path());
        EXPECT_EQ(Ours(a.Path()), std::vector<std::string>{});
        EXPECT_EQ(ReadAll(paths[0]), ReadAll(paths[1]));
        EXPECT_EQ(ReadAll(paths[0]), step == 4 ? "new" : "old");
    }
}

}  // namespace
