// The one file writer: stale temporaries of killed writers removed (only names of its own
// form, only ones no live writer holds), temporaries within a folder entry's length for the
// longest legal names, and what it refuses to replace.
#include "platform/core/replacing_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/utf.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using qv::ReplacingFile;
using qv::test::ReadWholeFile;
using qv::test::TempDir;
using qv::test::WriteWholeFile;

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The temporary a live writer has open in `folder` for the file `target`.
std::string TemporaryIn(const std::string& folder, const std::string& target) {
    for (const std::string& name : Names(folder))
        if (name.rfind("." + target + ".qvtmp-", 0) == 0)
            return name;
    return "";
}

// A writer in a child process that opens its temporary, says so on a pipe, and waits to be
// killed: the killed save of a real program.
pid_t StartWriterThatIsKilled(const std::string& target) {
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        ReplacingFile file;
        if (file.Open(target) == 0 && file.Write("half", 4) == 0)
            (void)!write(ready[1], "r", 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    bool opened = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return opened ? child : -1;
}

// Killed saves used to leave their temporaries for ever. A save removes every stale one of
// its form in its folder, whatever target it was for, and nothing else: not a temporary a
// live writer (of this process or another) holds, not a name of another form, not a link,
// a FIFO or a folder of its form.
TEST(ReplacingFile, RemovesOnlyStaleTemporariesOfItsOwnForm) {
    const TempDir dir{"qv-replacing"};
    const std::string victim = dir / "victim";
    WriteWholeFile(victim, "keep");
    fs::create_directory(dir / "pictures");
    const std::string pictures = dir / "pictures";
    const std::vector<std::string> stale = {".shot.bmp.qvtmp-Ab12Cd", ".other.png.qvtmp-zzzzzz"};
    for (const std::string& name : stale)
        WriteWholeFile(pictures + "/" + name, "left by a killed save");
    const std::vector<std::string> foreign = {
        "shot.bmp.qvtmp-Ab12Cd",   // not hidden
        ".shot.bmp.tmp-Ab12Cd",    // another marker
        ".shot.bmp.qvtmp-Ab12C",   // five random characters
        ".shot.bmp.qvtmp-Ab12C!",  // a character mkostemp never makes
        ".qvtmp-Ab12Cd",           // no name before the marker
    };
    for (const std::string& name : foreign)
        WriteWholeFile(pictures + "/" + name, "someone else's");
    fs::create_symlink(victim, pictures + "/.linked.bmp.qvtmp-Ab12Cd");
    ASSERT_EQ(mkfifo((pictures + "/.piped.bmp.qvtmp-Ab12Cd").c_str(), 0600), 0);
    fs::create_directory(pictures + "/.folder.bmp.qvtmp-Ab12Cd");

    // A live writer here, and one in another process that is then killed.
    ReplacingFile live;
    ASSERT_EQ(live.Open(pictures + "/live.bmp"), 0);
    ASSERT_EQ(live.Write("live", 4), 0);
    const std::string liveTemporary = TemporaryIn(pictures, "live.bmp");
    ASSERT_FALSE(liveTemporary.empty());
    fs::create_directory(dir / "other");
    const pid_t killed = StartWriterThatIsKilled(dir / "other/killed.bmp");
    ASSERT_GT(killed, 0);
    const std::string otherTemporary = TemporaryIn(dir / "other", "killed.bmp");
    ASSERT_FALSE(otherTemporary.empty());

    // A save in `other` while the child lives keeps its temporary.
    ASSERT_EQ(qv::ReplaceFileWith(dir / "other/first.bmp", "1", 1), 0);
    EXPECT_TRUE(fs::exists(dir / ("other/" + otherTemporary))) << "a live writer's temporary";
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    ASSERT_EQ(qv::ReplaceFileWith(dir / "other/second.bmp", "2", 1), 0);
    EXPECT_EQ(Names(dir / "other"), (std::vector<std::string>{"first.bmp", "second.bmp"}))
        << "the killed writer's temporary is gone";

    ASSERT_EQ(qv::ReplaceFileWith(pictures + "/new.bmp", "new", 3), 0);
    std::vector<std::string> expected = foreign;
    for (const char* kept : {".linked.bmp.qvtmp-Ab12Cd", ".piped.bmp.qvtmp-Ab12Cd",
                             ".folder.bmp.qvtmp-Ab12Cd", "new.bmp"})
        expected.push_back(kept);
    expected.push_back(liveTemporary);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(pictures), expected);
    EXPECT_EQ(ReadWholeFile(victim), "keep");

    EXPECT_EQ(live.Commit(), 0) << "the live writer was not disturbed";
    EXPECT_EQ(ReadWholeFile(pictures + "/live.bmp"), "live");
}

// Every legal name works: the temporary is kept within NAME_MAX by shortening the part taken
// from the name, never in the middle of a UTF-8 character.
TEST(ReplacingFile, TheLongestLegalNamesWorkAndTheirTemporariesFit) {
    const TempDir dir{"qv-replacing"};
    std::string wide;
    for (int i = 0; i < 85; ++i)
        wide += "\xE6\x97\xA5";  // three bytes each, 255 in all
    const std::vector<std::string> names = {
        "a",
        std::string(200, 'b'),
        std::string(241, 'c'),
        std::string(242, 'd'),
        std::string(244, 'e'),
        std::string(250, 'f'),
        std::string(NAME_MAX, 'g'),
        wide,
        wide.substr(0, 252) + "xyz",
    };
    for (const std::string& name : names) {
        const std::string stem = qv::TempNameStem(dir / name);
        EXPECT_LE(stem.size() + 6, static_cast<size_t>(NAME_MAX)) << name.size();
        EXPECT_TRUE(qv::IsTempName(stem + "Ab12Cd")) << name.size();
        const std::string kept = stem.substr(1, stem.size() - 1 - std::strlen(".qvtmp-"));
        EXPECT_EQ(name.rfind(kept, 0), 0u) << "a prefix of the name";
        std::u16string text;
        EXPECT_TRUE(qv::Utf8ToUtf16(kept, text)) << "cut between characters: " << name.size();
        ASSERT_EQ(qv::ReplaceFileWith(dir / name, name.data(), name.size()), 0) << name.size();
        EXPECT_EQ(ReadWholeFile(dir / name), name);
        fs::remove(dir / name);
    }
    EXPECT_TRUE(Names(dir.path()).empty()) << "no temporary left";
}

// A FIFO, socket or device is never replaced (nor waited on); a replaced file keeps its own
// mode, and the file that takes a link's place has the default mode, not the link target's.
TEST(ReplacingFile, RefusesWhatIsNotAFileAndKeepsTheModeOfTheFileItReplaces) {
    const TempDir dir{"qv-replacing"};
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (dir / "socket").c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    for (const std::string& path : {dir / "pipe", dir / "socket", std::string("/dev/null")}) {
        struct stat before {
        }, after{};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        ReplacingFile file;
        EXPECT_EQ(file.Open(path), EINVAL) << path;
        EXPECT_EQ(qv::TargetAt(path), qv::Target::NotAFile) << path;
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << path;
    }

    WriteWholeFile(dir / "shared", "old");
    fs::permissions(dir / "shared", fs::perms(0640));
    WriteWholeFile(dir / "private", "private");
    fs::permissions(dir / "private", fs::perms(0600));
    fs::create_symlink(dir / "private", dir / "link");
    ASSERT_EQ(qv::ReplaceFileWith(dir / "shared", "new", 3), 0);
    ASSERT_EQ(qv::ReplaceFileWith(dir / "link", "new", 3, 0644), 0);
    EXPECT_EQ(fs::status(dir / "shared").permissions(), fs::perms(0640));
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(fs::status(dir / "link").permissions(), fs::perms(0644 & ~mask));
    EXPECT_EQ(ReadWholeFile(dir / "private"), "private");
    EXPECT_EQ(fs::status(dir / "private").permissions(), fs::perms(0600));

    WriteWholeFile(dir / "read-only", "kept");
    fs::permissions(dir / "read-only", fs::perms(0444));
    EXPECT_EQ(qv::TargetAt(dir / "read-only"), qv::Target::ReadOnly) << "for root too";
    EXPECT_EQ(qv::TargetAt(dir / "shared"), qv::Target::Replaceable);
    EXPECT_EQ(qv::TargetAt(dir / "link"), qv::Target::Replaceable);
    EXPECT_EQ(qv::TargetAt(dir / "missing"), qv::Target::Replaceable);
}

}  // namespace
