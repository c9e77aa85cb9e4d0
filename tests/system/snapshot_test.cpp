// Snapshots end to end. The built program, headless and scripted: tap-and-hold, a drag, a
// hold that opens the menu, each capture command, a name typed and Enter; the files it
// leaves (the lens where it stood when the menu opened and never the menu; the clean
// background; ".bmp" added; an existing file replaced at its new length; nothing after a
// cancel), at every depth with the stated sizes, and the reduced files' bytes from offset 14
// equal to the reductions of the same pixels. In-process: no platform object left after a
// save, and failed saves (a full tmpfs, a file-size limit, a read-only folder) that keep the
// old file byte for byte, leave no temporary file, tell the user in a message box, and let
// the program go on.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "platform/core/utf.h"
#include "snapshot/palette.h"
#include "tests/lens/lens_harness.h"
#include "tests/support/environment.h"
#include "tests/support/programs.h"
#include "tests/support/row_name.h"
#include "tests/system/system_fixture.h"

namespace qv::testing {
namespace {

using lenstest::Expected;
using lenstest::FrozenScreen;
using lenstest::Move;
using qv::test::Picture;

constexpr int kWidth = 240, kHeight = 320, kMenuBar = 26;

// The start-up lens on this screen: a floating ellipse of 120 x 160 at zoom 2.
Move DefaultMoveTo(int32_t x, int32_t y) {
    return Move{LensShape::Ellipse,
                2,
                POINT{x, y},
                POINT{x, y},
                LensRect{x - 60, y - 80, x + 59, y + 79},
                LensRect{},
                false,
                true};
}

// ---- A bitmap file read by the layout, independently of the program ----

uint32_t Le(const std::string& bytes, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

struct BitmapFile {
    bool ok = false;
    uint32_t size = 0, offBits = 0, bitCount = 0, imageSize = 0;
    Picture picture;           // the colours, top row first
    std::vector<int> indexes;  // palette indexes, top row first (none at 24 bits)
};

BitmapFile ReadBitmap(const std::string& bytes) {
    BitmapFile f;
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return f;
    f.size = Le(bytes, 2, 4);
    f.offBits = Le(bytes, 10, 4);
    const int width = static_cast<int>(Le(bytes, 18, 4));
    const int height = static_cast<int>(Le(bytes, 22, 4));
    f.bitCount = Le(bytes, 28, 2);
    f.imageSize = Le(bytes, 34, 4);
    const uint32_t stride = (static_cast<uint32_t>(width) * f.bitCount + 31) / 32 * 4;
    if (bytes.size() < f.offBits + stride * static_cast<uint32_t>(height))
        return f;
    f.picture = Picture(width, height);
    for (int y = 0; y < height; ++y) {
        const size_t row = f.offBits + stride * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            if (f.bitCount == 24) {
                const size_t p = row + 3 * static_cast<size_t>(x);
                f.picture.At(x, y) =
                    Le(bytes, p + 2, 1) << 16 | Le(bytes, p + 1, 1) << 8 | Le(bytes, p, 1);
                continue;
            }
            const uint32_t byte = Le(bytes, row + static_cast<size_t>(x) * f.bitCount / 8, 1);
            const int index = f.bitCount == 8   ? static_cast<int>(byte)
                              : f.bitCount == 4 ? static_cast<int>(x % 2 ? byte & 15 : byte >> 4)
                                                : static_cast<int>(byte >> (7 - x % 8) & 1);
            const size_t q = 54 + 4 * static_cast<size_t>(index);
            f.indexes.push_back(index);
            f.picture.At(x, y) =
                Le(bytes, q + 2, 1) << 16 | Le(bytes, q + 1, 1) << 8 | Le(bytes, q, 1);
        }
    }
    f.ok = true;
    return f;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Mount namespaces of our own: this test process becomes root of a new user namespace (or
// stays root) with mounts nobody else sees. False where the system allows neither.
bool OwnMounts() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0 && unshare(CLONE_NEWNS) == 0)
        return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The store of a run: tap-and-hold on, the depth of saved files.
void WriteStore(const std::string& configDir, int bits) {
    fs::create_directories(configDir);
    char line[64];
    std::snprintf(line, sizeof line, "\"Bits\"=dword:%08x\n", bits);
    std::ofstream(configDir + "/user.reg")
        << "Windows Registry Editor Version "
           "5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n"
           "\"TapNHold\"=dword:00000001\n"
        << line;
}

// A hold at x, y opens the context menu; then a capture command by the menu's keys.
std::string HoldAndCapture(int x, int y, bool foreground) {
    return "down " + std::to_string(x) + " " + std::to_string(y) + "\nwait 1000\nup\n" +
           (foreground ? "key DOWN\nkey DOWN\nkey RETURN\n"
                       : "key DOWN\nkey DOWN\nkey DOWN\nkey RETURN\n");
}

class SnapshotFiles : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        fs::create_directories(pictures_);
        fs::create_directories(home_ + "/.config");
        std::ofstream(home_ + "/.config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    }

    // The built program over the 240 x 320 image with this script and depth; its exit code.
    int RunBinary(const std::string& script, int bits) {
        WriteStore(config_, bits);
        const std::string file = WriteFile("script.txt", script);
        fs::create_directories(frames_);
        return RunProgram({Binary("quorvex"), "--headless", "--screen", image_, "--script", file,
                           "--config-dir", config_, "--frames", frames_},
                          "quorvex", {"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/.config"});
    }
    std::string Saved(const std::string& name) const {
        return ReadWholeFile(pictures_ + "/" + name);
    }

    const std::string home_ = dir_ / "home";
    const std::string pictures_ = home_ + "/Pictures";
};

TEST_F(SnapshotFiles, TheForegroundShowsTheLensOfTheHoldWithoutTheMenuAndTheBackgroundIsClean) {
    // A touch, a drag, a lift; then a hold at 180, 200 far from the dragged lens (which the
    // hold's lens erases), Capture Foreground, a name without an extension; another hold and
    // Capture Background under a name with one.
    const std::string script = "down 40 60\nmove 60 80\nup\n" + HoldAndCapture(180, 200, true) +
                               "tree dialog\ntype fore\nkey RETURN\n" +
                               HoldAndCapture(180, 200, false) +
                               "type back.bmp\nkey RETURN\nkey ctrl+Q\n";
    ASSERT_EQ(RunBinary(script, 24), 0) << Stderr("quorvex");
    EXPECT_EQ(FolderNames(pictures_), (std::vector<std::string>{"back.bmp", "fore.bmp"}));

    // The save dialog filled the screen below the task bar, which showed over the full-screen
    // window with the dialog's caption; the Name field had the focus.
    const std::string tree = ReadWholeFile(frames_ + "/dialog.json");
    const auto line = [&](const std::string& has) {
        const size_t at = tree.find(has);
        return at == std::string::npos ? std::string() : tree.substr(at, tree.find('\n', at) - at);
    };
    EXPECT_NE(line("\"class\": \"QvTaskBar\"").find("\"visible\": true"), std::string::npos)
        << tree;
    EXPECT_NE(line("\"text\": \"Save As\"").find("\"rect\": [0, 26, 240, 320]"), std::string::npos)
        << tree;
    EXPECT_NE(line("\"id\": 1152").find("\"focused\": true"), std::string::npos) << tree;

    const BitmapFile fore = ReadBitmap(Saved("fore.bmp"));
    ASSERT_TRUE(fore.ok);
    EXPECT_EQ(fore.size, 230454u);
    EXPECT_EQ(Saved("fore.bmp").size(), 230454u);
    const Picture frozen = FrozenScreen();
    const Picture lens = Expected(DefaultMoveTo(180, 200), frozen, frozen, nullptr);
    // The window stops above the menu bar strip; every row of the window is compared.
    const int rows = kHeight - kMenuBar;
    EXPECT_TRUE(qv::test::SamePicture("foreground", qv::test::Crop(lens, 0, 0, kWidth, rows),
                                      qv::test::Crop(fore.picture, 0, 0, kWidth, rows)));

    const BitmapFile back = ReadBitmap(Saved("back.bmp"));
    ASSERT_TRUE(back.ok);
    EXPECT_TRUE(qv::test::SamePicture("background", frozen, back.picture));
}

TEST_F(SnapshotFiles, AnExistingFileIsReplacedAtItsNewLengthAndACancelLeavesNoFile) {
    qv::test::WriteWholeFile(pictures_ + "/old.bmp", std::string(100000, 'x'));
    const std::string script = HoldAndCapture(100, 100, false) + "type old\nkey RETURN\n" +
                               HoldAndCapture(100, 100, true) + "type cancelled\nkey ESCAPE\n" +
                               "key ctrl+Q\n";
    ASSERT_EQ(RunBinary(script, 1), 0) << Stderr("quorvex");
    EXPECT_EQ(FolderNames(pictures_), std::vector<std::string>{"old.bmp"})
        << "no cancelled file, no temporary file";
    const std::string bytes = Saved("old.bmp");
    EXPECT_EQ(bytes.size(), 10302u);
    const BitmapFile old = ReadBitmap(bytes);
    ASSERT_TRUE(old.ok);
    EXPECT_EQ(old.offBits, 62u);
}

TEST_F(SnapshotFiles, TheTypeListOffersPngAndPickingItPutsItsExtensionOnTheName) {
    // Tab, Tab: from the Name field past the folder list to the Type list; Down picks
    // "PNG Files (*.png)", the second type.
    const std::string pickPng = "key TAB\nkey TAB\nkey DOWN\n";
    const std::string script = HoldAndCapture(100, 100, false) + "type shot.bmp\n" + pickPng +
                               "key RETURN\n" + HoldAndCapture(100, 100, false) + "type plain\n" +
                               pickPng + "key RETURN\n" + HoldAndCapture(100, 100, false) +
                               "type kept.bmp\nkey RETURN\nkey ctrl+Q\n";
    ASSERT_EQ(RunBinary(script, 24), 0) << Stderr("quorvex");
    EXPECT_EQ(FolderNames(pictures_),
              (std::vector<std::string>{"kept.bmp", "plain.png", "shot.png"}));
    for (const char* name : {"plain.png", "shot.png"})
        EXPECT_EQ(Saved(name).substr(0, 8), "\x89PNG\r\n\x1A\n") << name;
    EXPECT_EQ(Saved("kept.bmp").substr(0, 2), "BM");
}

struct DepthCase {
    const char* what;
    int bits;
    uint32_t bitCount, size, offBits;
};

class Depths : public SnapshotFiles, public ::testing::WithParamInterface<DepthCase> {};

// The reduced file of the background against the 24-bit file of the same background: its
// bytes from offset 14 are the reduction of those pixels.
TEST_P(Depths, GiveTheStatedSizesAndTheReductionOfTheTrueColourPixels) {
    const DepthCase& c = GetParam();
    const std::string script =
        HoldAndCapture(100, 100, false) + "type true\nkey RETURN\nkey ctrl+Q\n";
    ASSERT_EQ(RunBinary(script, 24), 0) << Stderr("quorvex");
    ASSERT_EQ(RunBinary(HoldAndCapture(100, 100, false) + "type reduced\nkey RETURN\nkey ctrl+Q\n",
                        c.bits),
              0);
    const std::string truth = Saved("true.bmp"), reduced = Saved("reduced.bmp");
    const BitmapFile file = ReadBitmap(reduced);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(reduced.size(), c.size);
    EXPECT_EQ(file.size, c.size);
    EXPECT_EQ(file.offBits, c.offBits);
    EXPECT_EQ(file.bitCount, c.bitCount);
    if (c.bits == 24) {
        EXPECT_EQ(reduced, truth);
        return;
    }
    const auto* rows = reinterpret_cast<const BYTE*>(truth.data() + 54);
    PackedDib* block = c.bits == 1   ? ReduceTo1Bit(rows, kWidth, kHeight)
                       : c.bits == 8 ? ReduceTo8Bit(rows, kWidth, kHeight)
                                     : ReduceTo4Bit(rows, kWidth, kHeight, c.bits == 2 ? 4 : 16);
    ASSERT_NE(block, nullptr);
    const size_t blockSize = c.size - 14;
    EXPECT_EQ(reduced.substr(14), std::string(reinterpret_cast<const char*>(block), blockSize));
    LocalFree(block);
    if (c.bits == 2) {
        for (int index : file.indexes)
            ASSERT_LE(index, 3) << "four shades use only the first four entries";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Bits, Depths, ::testing::Values(
    //        what              bits  bitCount  size     offBits
    DepthCase{"black and white",  1,   1,        10302,    62},
    DepthCase{"four shades",      2,   4,        38518,   118},
    DepthCase{"sixteen colours",  4,   4,        38518,   118},
    DepthCase{"256 colours",      8,   8,        77878,  1078},
    DepthCase{"true colour",     24,  24,       230454,    54}),
    qv::test::NameFromWhat());
// clang-format on

// The built program in a child of its own with a folder made to fail: a full tmpfs or a
// read-only folder (a mount namespace of the child's, or for a user other than root a folder
// without write permission). The message box shows in the window tree; Enter dismisses it
// and ctrl+Q ends the program with 0.
struct FailureCase {
    const char* what;
    bool tmpfs;
    const char* reason;
};

class FailingFolders : public SnapshotFiles, public ::testing::WithParamInterface<FailureCase> {
protected:
    // Runs the program with `pictures_` made to fail in the child before it starts.
    int RunFailing(const FailureCase& c, const std::string& script, const std::string& old,
                   const std::string& oldName = "old.bmp") {
        WriteStore(config_, 24);
        const std::string file = WriteFile("script.txt", script);
        qv::test::WriteWholeFile(pictures_ + "/" + oldName, old);
        const bool root = geteuid() == 0;
        if (!root && !c.tmpfs)
            fs::permissions(pictures_, fs::perms::owner_read | fs::perms::owner_exec);
        const std::vector<std::string> args = {
            Binary("quorvex"), "--headless", "--screen", image_, "--script", file,
            "--config-dir",    config_,      "--frames", frames_};
        const std::vector<std::string> env =
            qv::test::EnvironmentWith({"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/.config",
                                       "XDG_RUNTIME_DIR=" + runtime_});
        fs::create_directories(frames_);
        pid_t pid = fork();
        if (pid == 0) {
            const char* at = pictures_.c_str();
            if (c.tmpfs || root) {
                if (!OwnMounts())
                    _exit(97);
                if (c.tmpfs) {
                    if (mount("tmpfs", at, "tmpfs", 0, "size=64k") != 0)
                        _exit(96);
                    std::ofstream(pictures_ + "/" + oldName, std::ios::binary) << old;
                } else if (mount(at, at, nullptr, MS_BIND, nullptr) != 0 ||
                           mount(nullptr, at, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
                               0) {
                    _exit(96);
                }
            }
            std::vector<char*> argv, envp;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            for (const std::string& e : env)
                envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            freopen("/dev/null", "r", stdin);
            execve(argv[0], argv.data(), envp.data());
            _exit(98);
        }
        Process process;
        process.pid = pid;
        return process.Wait();
    }
};

TEST_P(FailingFolders, KeepTheOldFileAndShowTheReasonInAMessageBox) {
    const FailureCase& c = GetParam();
    const std::string old(20000, 'q');
    const int code = RunFailing(c,
                                HoldAndCapture(100, 100, false) +
                                    "type old\nkey RETURN\ntree box\nkey RETURN\nkey ctrl+Q\n",
                                old);
    if (code == 97) {
        if (qv::test::InCI())
            FAIL() << "no mount namespace for " << c.what;
        GTEST_SKIP() << "no mount namespace for " << c.what;
    }
    ASSERT_EQ(code, 0) << "the program went on and ended by ctrl+Q";
    const std::string tree = ReadWholeFile(frames_ + "/box.json");
    EXPECT_NE(tree.find("\"class\": \"#32770\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"text\": \"Snapshot not saved\""), std::string::npos) << tree;
    EXPECT_NE(tree.find(c.reason), std::string::npos) << tree;
    if (!c.tmpfs) {
        EXPECT_EQ(Saved("old.bmp"), old) << "the old file byte for byte";
        EXPECT_EQ(FolderNames(pictures_), std::vector<std::string>{"old.bmp"});
    }
    fs::permissions(pictures_, fs::perms::owner_all);
}

// A PNG snapshot goes through the same writer: the same reasons, the old file kept whole.
TEST_P(FailingFolders, KeepTheOldPngFileAndShowTheSameReason) {
    const FailureCase& c = GetParam();
    // A PNG file is smaller than the bitmap: the old file leaves the tmpfs a few kB free.
    const std::string old(60000, 'p');
    const int code = RunFailing(c,
                                HoldAndCapture(100, 100, false) +
                                    "type old.png\nkey RETURN\ntree box\nkey RETURN\nkey ctrl+Q\n",
                                old, "old.png");
    if (code == 97) {
        if (qv::test::InCI())
            FAIL() << "no mount namespace for " << c.what;
        GTEST_SKIP() << "no mount namespace for " << c.what;
    }
    ASSERT_EQ(code, 0) << "the program went on and ended by ctrl+Q";
    const std::string tree = ReadWholeFile(frames_ + "/box.json");
    EXPECT_NE(tree.find("\"text\": \"Snapshot not saved\""), std::string::npos) << tree;
    EXPECT_NE(tree.find(c.reason), std::string::npos) << tree;
    if (!c.tmpfs) {
        EXPECT_EQ(Saved("old.png"), old) << "the old file byte for byte";
        EXPECT_EQ(FolderNames(pictures_), std::vector<std::string>{"old.png"});
    }
    fs::permissions(pictures_, fs::perms::owner_all);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Folders, FailingFolders, ::testing::Values(
    //          what                   tmpfs  reason
    FailureCase{"a full tmpfs",        true,  "no space left"},
    FailureCase{"a read-only folder",  false, "Permission denied"}),
    qv::test::NameFromWhat());
// clang-format on

// ---- Edges of the save dialog and of what it replaces ----

// A name of `k` three-byte characters and `tail` (which ends in ".bmp"): 255 bytes of UTF-8
// are far fewer than the 260 characters of the name buffer, so the byte limit is reached.
std::string Wide(int k, const std::string& tail) {
    std::string name;
    for (int i = 0; i < k; ++i)
        name += "\xE6\x97\xA5";  // U+65E5
    return name + tail;
}

mode_t Umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

struct EdgeCase {
    const char* what;
    std::string typed;
    // Makes what stands at the target before the run.
    std::function<void(const std::string& pictures)> plant;
    const char* refusal;  // the dialog's refusal, or nullptr when the file is saved
    std::string saved;    // the file a save makes
    mode_t mode;          // its mode
};

void PrintTo(const EdgeCase& c, std::ostream* out) {
    *out << c.what;
}

class SaveEdges : public SnapshotFiles, public ::testing::WithParamInterface<EdgeCase> {};

// Each name is typed and Enter pressed; a refused name leaves the dialog open with the
// reason on its refusal line (Escape then cancels), and what stood there is as it was.
TEST_P(SaveEdges, TakeWhatIsLegalAndRefuseTheRestWithAReason) {
    const EdgeCase& c = GetParam();
    if (c.plant)
        c.plant(pictures_);
    struct stat before {};
    const std::string target = pictures_ + "/" + c.typed;
    const bool planted = lstat(target.c_str(), &before) == 0;
    const std::string plantedBytes =
        planted && S_ISREG(before.st_mode) ? ReadWholeFile(target) : std::string();
    const std::vector<std::string> namesBefore = FolderNames(pictures_);
    const std::string script = HoldAndCapture(100, 100, false) + "type " + c.typed +
                               "\nkey RETURN\ntree after\nkey ESCAPE\nkey ctrl+Q\n";
    ASSERT_EQ(RunBinary(script, 24), 0) << Stderr("quorvex");
    const std::string tree = ReadWholeFile(frames_ + "/after.json");
    if (c.refusal) {
        EXPECT_NE(tree.find(c.refusal), std::string::npos) << tree;
        EXPECT_NE(tree.find("\"text\": \"Save As\""), std::string::npos) << "still open";
        struct stat after {};
        if (planted) {
            ASSERT_EQ(lstat(target.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
            EXPECT_EQ(after.st_mode, before.st_mode);
            if (S_ISREG(before.st_mode)) {
                EXPECT_EQ(ReadWholeFile(target), plantedBytes);
            }
        }
        EXPECT_EQ(FolderNames(pictures_), namesBefore) << "nothing saved, nothing left";
        return;
    }
    EXPECT_EQ(tree.find("Save As"), std::string::npos) << tree;
    struct stat saved {};
    ASSERT_EQ(lstat((pictures_ + "/" + c.saved).c_str(), &saved), 0) << c.saved;
    EXPECT_TRUE(S_ISREG(saved.st_mode));
    EXPECT_EQ(saved.st_size, 230454);
    EXPECT_EQ(saved.st_mode & 07777, c.mode);
    for (const std::string& name : FolderNames(pictures_))
        EXPECT_NE(name[0], '.') << "no temporary left: " << name;
    const std::string linked = home_ + "/private.bmp";
    if (fs::exists(linked)) {
        EXPECT_EQ(ReadWholeFile(linked), "private") << "a link's target is never written";
        EXPECT_EQ(fs::status(linked).permissions(), fs::perms(0600));
    }
}

void PlantFifo(const std::string& pictures) {
    ASSERT_EQ(mkfifo((pictures + "/pipe.bmp").c_str(), 0644), 0);
}

void PlantSocket(const std::string& pictures) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = pictures + "/socket.bmp";
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

void PlantReadOnly(const std::string& pictures) {
    qv::test::WriteWholeFile(pictures + "/kept.bmp", "read-only contents");
    fs::permissions(pictures + "/kept.bmp", fs::perms(0444));
}

void PlantGroupReadable(const std::string& pictures) {
    qv::test::WriteWholeFile(pictures + "/shared.bmp", "old");
    fs::permissions(pictures + "/shared.bmp", fs::perms(0640));
}

// The link's target keeps its bytes and mode; the link's place gets a file of the default
// mode, not the target's 0600.
void PlantLink(const std::string& pictures) {
    qv::test::WriteWholeFile(pictures + "/../private.bmp", "private");
    fs::permissions(pictures + "/../private.bmp", fs::perms(0600));
    fs::create_symlink(pictures + "/../private.bmp", pictures + "/link.bmp");
}

// What a save killed mid-write leaves in the folder: a later save of any name removes it.
void PlantStale(const std::string& pictures) {
    qv::test::WriteWholeFile(pictures + "/.killed.bmp.qvtmp-Ab12Cd", "half a snapshot");
}

const mode_t kNewMode = 0666 & ~Umask();

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, SaveEdges, ::testing::Values(
    //       what                          typed                  plant               refusal                                      saved                  mode
    EdgeCase{"a 244-byte name",            Wide(80, ".bmp"),      nullptr,            nullptr,                                     Wide(80, ".bmp"),      kNewMode},
    EdgeCase{"a 253-byte name",            Wide(83, ".bmp"),      nullptr,            nullptr,                                     Wide(83, ".bmp"),      kNewMode},
    EdgeCase{"a 255-byte name",            Wide(83, "ab.bmp"),    nullptr,            nullptr,                                     Wide(83, "ab.bmp"),    kNewMode},
    EdgeCase{"a 256-byte name",            Wide(84, ".bmp"),      nullptr,            "a file name may have at most 255 bytes",    "",                    0},
    EdgeCase{"255 bytes before .bmp",      Wide(85, "")
                                               .substr(0, 255),   nullptr,            "a file name may have at most 255 bytes",    "",                    0},
    EdgeCase{"a FIFO",                     "pipe.bmp",            PlantFifo,          "pipe.bmp is a device, pipe or socket",      "",                    0},
    EdgeCase{"a socket",                   "socket.bmp",          PlantSocket,        "socket.bmp is a device, pipe or socket",    "",                    0},
    EdgeCase{"a read-only file",           "kept.bmp",            PlantReadOnly,      "kept.bmp is read-only",                     "",                    0},
    EdgeCase{"a missing folder",           "newdir/",             nullptr,            "The folder newdir/ does not exist.",         "",                    0},
    EdgeCase{"a file of mode 0640",        "shared.bmp",          PlantGroupReadable, nullptr,                                     "shared.bmp",          0640},
    EdgeCase{"a link to a 0600 file",      "link.bmp",            PlantLink,          nullptr,                                     "link.bmp",            kNewMode},
    EdgeCase{"a killed save's temporary",  "fresh.bmp",           PlantStale,         nullptr,                                     "fresh.bmp",           kNewMode}),
    qv::test::NameFromWhat());
// clang-format on

TEST_F(SnapshotFiles, ABitsValueWithoutAFormSavesNothingAndAsksNothing) {
    // Were a dialog open, the typed name and Enter would save; the program ends at ctrl+Q.
    ASSERT_EQ(
        RunBinary(HoldAndCapture(100, 100, false) + "type none\nkey RETURN\nkey ctrl+Q\n", 16), 0);
    EXPECT_TRUE(FolderNames(pictures_).empty());
}

// ---- In-process: what a save leaves, and failed saves ----

// Looks at the active window at every timer tick while the program runs, and keeps the
// first message box it sees: its caption and text.
struct BoxWatch {
    std::u16string caption, text;
    bool seen = false;
};
BoxWatch* watch = nullptr;

LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && watch && !watch->seen) {
        HWND active = GetActiveWindow();
        WCHAR text[512] = {};
        if (active && GetDlgItem(active, 0xFFFF) && GetDlgItemTextW(active, 0xFFFF, text, 512)) {
            watch->seen = true;
            watch->text = text;
            GetWindowTextW(active, text, 512);
            watch->caption = text;
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class FailedSaves : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(pictures);
        fs::create_directories(home + "/.config");
        std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
        watch = &seen;
    }
    void TearDown() override { watch = nullptr; }

    // The program in-process with this depth and script; a watch window looks for message
    // boxes. Returns whether the program quit (its loop went on to the end of the script).
    bool RunInProcess(const std::string& script, int bits) {
        WriteStore(config, bits);
        lenstest::Program program(script, config);
        EXPECT_TRUE(program.ok()) << program.error();
        if (!program.ok())
            return false;
        WNDCLASSW wc{};
        wc.lpfnWndProc = WatchProc;
        wc.lpszClassName = u"BoxWatch";
        RegisterClassW(&wc);
        HWND watcher =
            CreateWindowExW(0, u"BoxWatch", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        SetTimer(watcher, 1, 20, nullptr);
        const bool quit = program.Pump();
        if (IsWindow(watcher))
            DestroyWindow(watcher);
        return quit;
    }

    // The save of a 24-bit background over old.bmp, then the box dismissed, then another hold
    // and a cancelled dialog, and Enter ends the program: it went on.
    static std::string SaveOverOld() {
        return HoldAndCapture(100, 100, false) + "type old\nkey RETURN\nwait 100\nkey RETURN\n" +
               HoldAndCapture(100, 100, false) + "key ESCAPE\nkey RETURN\n";
    }

    void ExpectOldKeptAndToldWhy(const std::u16string& reason) {
        EXPECT_EQ(ReadWholeFile(pictures + "/old.bmp"), oldBytes) << "the old file byte for byte";
        EXPECT_EQ(FolderNames(pictures), std::vector<std::string>{"old.bmp"})
            << "no temporary file is left";
        EXPECT_TRUE(seen.seen) << "a message box told the user";
        EXPECT_EQ(seen.caption, u"Snapshot not saved");
        EXPECT_NE(seen.text.find(reason), std::u16string::npos) << qv::ToUtf8(seen.text);
        EXPECT_NE(seen.text.find(qv::ToUtf16(pictures + "/old.bmp")), std::u16string::npos);
    }

    void WriteOld() {
        oldBytes = std::string(20000, '\0');
        for (size_t i = 0; i < oldBytes.size(); ++i)
            oldBytes[i] = static_cast<char>(i * 7);
        qv::test::WriteWholeFile(pictures + "/old.bmp", oldBytes);
    }

    const qv::test::TempDir temp{"qv-failed-saves"};
    const std::string home = temp.path() + "/home";
    const std::string pictures = home + "/Pictures";
    const std::string config = temp.path() + "/config";
    const qv::test::ScopedVariable homeVariable{"HOME", home};
    const qv::test::ScopedVariable configVariable{"XDG_CONFIG_HOME", home + "/.config"};
    std::string oldBytes;
    BoxWatch seen;
};

TEST_F(FailedSaves, ASaveLeavesNoPlatformObjectBehind) {
    // The same run with the dialog cancelled and with a file saved ends with the same live
    // objects as one where the menu was closed without a command.
    std::array<size_t, static_cast<size_t>(Kind::Count)> closed{}, cancelled{}, saved{};
    auto after = [&](const std::string& script,
                     std::array<size_t, static_cast<size_t>(Kind::Count)>& into) {
        WriteStore(config, 8);
        lenstest::Program program(script, config);
        ASSERT_TRUE(program.ok()) << program.error();
        EXPECT_FALSE(program.Pump());
        into = lenstest::LiveCounts();
    };
    after("down 100 100\nwait 1000\nup\nkey ESCAPE\nwait 10\n", closed);
    after(HoldAndCapture(100, 100, false) + "key ESCAPE\nwait 10\n", cancelled);
    after(HoldAndCapture(100, 100, false) + "type kept\nkey RETURN\nwait 10\n", saved);
    EXPECT_EQ(ReadWholeFile(pictures + "/kept.bmp").size(), 77878u);
    EXPECT_EQ(cancelled, closed);
    EXPECT_EQ(saved, closed);
}

TEST_F(FailedSaves, AFullTmpfsKeepsTheOldFileAndSaysThereIsNoSpace) {
    if (!OwnMounts()) {
        if (qv::test::InCI())
            FAIL() << "no mount namespace for a small tmpfs";
        GTEST_SKIP() << "no mount namespace for a small tmpfs";
    }
    ASSERT_EQ(mount("tmpfs", pictures.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    WriteOld();
    EXPECT_TRUE(RunInProcess(SaveOverOld(), 24)) << "the program went on to its end";
    ExpectOldKeptAndToldWhy(u"no space left");
    umount(pictures.c_str());
}

TEST_F(FailedSaves, AFileSizeLimitKeepsTheOldFileAndSaysThereIsNoSpace) {
    WriteOld();
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = 50000;  // the 24-bit file needs 230454 bytes
    auto previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool quit = RunInProcess(SaveOverOld(), 24);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_TRUE(quit) << "the program went on to its end";
    ExpectOldKeptAndToldWhy(u"no space left");
}

TEST_F(FailedSaves, AReadOnlyFolderKeepsTheOldFileAndSaysPermissionIsDenied) {
    WriteOld();
    bool mounted = false;
    if (geteuid() != 0) {
        fs::permissions(pictures, fs::perms::owner_read | fs::perms::owner_exec);
    } else {
        if (!OwnMounts()) {
            if (qv::test::InCI())
                FAIL() << "as root, a read-only folder needs a mount namespace";
            GTEST_SKIP() << "as root, a read-only folder needs a mount namespace";
        }
        ASSERT_EQ(mount(pictures.c_str(), pictures.c_str(), nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(
            mount(nullptr, pictures.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
        mounted = true;
    }
    EXPECT_TRUE(RunInProcess(SaveOverOld(), 24)) << "the program went on to its end";
    ExpectOldKeptAndToldWhy(u"Permission denied");
    if (mounted)
        umount(pictures.c_str());
    fs::permissions(pictures, fs::perms::owner_all);
}

}  // namespace
}  // namespace qv::testing
