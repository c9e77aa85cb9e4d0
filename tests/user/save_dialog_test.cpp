// The platform's save-file dialog and message box over the scripted display: the start in the
// XDG Pictures folder, the typed name made into the caller's path (folder parts, "~/", the
// default extension), the folder list, the refusals that keep the dialog open (a missing
// folder, a path longer than the caller's buffer), the ways out that give 0, and the message
// box's buttons. Each run gives back every platform object it made.
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/core/utf.h"
#include "platform/user/dialog.h"
#include "platform/user/window_manager.h"
#include "save_names.h"
#include "tests/support/environment.h"
#include "tests/support/row_name.h"
#include "tests/support/temp_dir.h"
#include "tests/user/controls_fixture.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using qv::ToUtf16;
using qv::ToUtf8;

// One count of live platform objects per Kind. Comparing whole arrays from before and after a run
// shows a leak in one kind even where another kind went down by as much.
std::array<size_t, static_cast<size_t>(Kind::Count)> LiveCounts() {
    std::array<size_t, static_cast<size_t>(Kind::Count)> counts{};
    for (size_t k = 0; k < counts.size(); ++k)
        counts[k] = Handles().Live(static_cast<Kind>(k));
    return counts;
}

// Ids of dialog controls, by which the probes find the name field, the folder list, the line that
// shows refusals and the current folder's path.
constexpr int kNameField = 0x480, kFolderList = 0x461, kMessage = 0x444, kFolderPath = 0x440;
// Pairs of label and pattern, each ended by a zero. The literal's own closing zero comes after the
// written one and makes the double zero that ends the list.
constexpr WCHAR kFilter[] = u"Bitmap Files (*.bmp)\0*.bmp\0";

// Gives each test its own home folder with a Pictures folder, and runs the modal dialog on
// scripted input. Results come back in `buffer` and `last`; what can be seen just while the dialog
// is open has to be collected by a probe.
class SaveDialog : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // One name is capitalised and one is not, so the listing test can tell an order that
        // ignores case from plain character order. The dot folder must not be listed.
        fs::create_directories(home + "/Pictures/Trips");
        fs::create_directories(home + "/Pictures/albums");
        fs::create_directories(home + "/Pictures/.hidden");
        fs::create_directories(home + "/.config");
        // $HOME goes into the file literally and is expanded by the reader. The .config folder has
        // to exist by now, since an ofstream does not create folders.
        std::ofstream(home + "/.config/user-dirs.dirs")
            << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
               "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
        std::ofstream(home + "/Pictures/old.bmp") << "old";
    }

    // Runs the dialog with this input; `probe` runs once while it is open (at a timer after
    // the steps before `Probe()`), to look at it.
    BOOL Run(const std::vector<Step>& steps, DWORD maxFile = 260, DWORD flags = 0x804,
             std::function<void(HWND)> probe = nullptr) {
        // An empty buffer means no suggested name on the way in, and lets buffer[0] == 0
        // afterwards stand for "nothing was given back".
        std::fill(std::begin(buffer), std::end(buffer), u'\0');
        OPENFILENAMEW info{};
        info.lStructSize = sizeof info;
        info.hwndOwner = parent;
        info.lpstrFilter = kFilter;
        info.lpstrFile = buffer;
        // Counted in characters with the closing zero, and it must not exceed the 600 that
        // `buffer` holds.
        info.nMaxFile = maxFile;
        info.Flags = flags;
        info.lpstrDefExt = u"bmp";
        probe_ = std::move(probe);
        HWND timer = nullptr;
        // The probe hangs on a timer of an extra window without WS_VISIBLE. GetSaveFileNameW does
        // not return while the dialog is open, but its message loop dispatches this timer as well,
        // so the probe runs inside the call.
        if (probe_) {
            timer = Make(0, 0, 1, 1, 0, u"Probe");
            rec.hook = [this, timer](HWND window, UINT message, WPARAM, LPARAM) -> LRESULT {
                if (window != timer || message != WM_TIMER)
                    return 0;
                // Stopped before the probe is called, so it runs once; the timer would otherwise
                // be due again at 100 ms.
                KillTimer(timer, 1);
                probe_(GetActiveWindow());
                return 1;
            };
            // Due at 50 ms on the virtual clock, in the middle of the 100 ms that Probe() waits.
            // Steps without that wait may close the dialog before the probe has run.
            SetTimer(timer, 1, 50, nullptr);
        }
        display.Script(steps);
        BOOL result = GetSaveFileNameW(&info);
        // The hook refers to this run's timer window and probe, so it is taken off before the
        // window is destroyed.
        rec.hook = nullptr;
        if (timer)
            DestroyWindow(timer);
        // Keeps the offsets and the filter index the dialog wrote; its lpstrFile still points at
        // `buffer`.
        last = info;
        return result;
    }
    static std::vector<Step> Probe() { return {Wait(100)}; }
    std::string Path() const { return ToUtf8(buffer); }
    // Text beyond 511 characters is cut off.
    static std::u16string ItemText(HWND dialog, int id) {
        WCHAR text[512] = {};
        GetDlgItemTextW(dialog, id, text, 512);
        return text;
    }

    // The order matters, as members are initialised as declared: home reads temp, and both
    // variables read home. All of them are set before SetUp makes the folders.
    const TempDir temp{"qv-save-dialog"};
    const std::string home = temp.path();
    const ScopedVariable homeVariable{"HOME", home};
    const ScopedVariable configVariable{"XDG_CONFIG_HOME", home + "/.config"};
    WCHAR buffer[600] = {};
    OPENFILENAMEW last{};
    std::function<void(HWND)> probe_;
};

// One typed name and the path it must become, which is compared after the temporary home folder is
// put in front.
struct NameCase {
    const char* what;
    const char16_t* typed;
    const char* path;  // under the home folder
};

class TypedNames : public SaveDialog, public ::testing::WithParamInterface<NameCase> {};

TEST_P(TypedNames, BecomeTheCallersFullPath) {
    const NameCase& c = GetParam();
    ASSERT_TRUE(Run(TypeText(c.typed) + Press(VK_RETURN)));
    EXPECT_EQ(Path(), home + c.path);
    const std::string path = Path();
    // Both offsets count from the start of the path. For "shot" the path ends in
    // /Pictures/shot.bmp, so the name starts at home.size() + 10 and the extension, after its dot,
    // at home.size() + 15. For ".profile" the last dot is the one of the added extension.
    EXPECT_EQ(last.nFileOffset, path.rfind('/') + 1);
    EXPECT_EQ(last.nFileExtension, path.rfind('.') + 1);
    // Filters are counted from 1.
    EXPECT_EQ(last.nFilterIndex, 1u);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, TypedNames, ::testing::Values(
    //       what                                 typed                     path
    NameCase{"a plain name gets the extension",   u"shot",                  "/Pictures/shot.bmp"},
    NameCase{"an extension is kept",              u"shot.png",              "/Pictures/shot.png"},
    NameCase{"an existing file is given back",    u"old.bmp",               "/Pictures/old.bmp"},
    NameCase{"a folder part is relative",         u"Trips/day one",         "/Pictures/Trips/day one.bmp"},
    NameCase{"dot folders fold away",             u"./Trips/../albums/a",   "/Pictures/albums/a.bmp"},
    NameCase{"a tilde starts at home",            u"~/here",                "/here.bmp"},
    NameCase{"a leading dot is no extension",     u".profile",              "/Pictures/.profile.bmp"}),
    NameFromWhat());
// clang-format on

TEST_F(SaveDialog, AnAbsoluteNameIsTakenAsItStands) {
    // The Pictures folder is not put in front of an absolute path, but the default extension is
    // still added.
    const std::u16string typed = ToUtf16(home + "/Pictures/albums/abs");
    ASSERT_TRUE(Run(TypeText(typed) + Press(VK_RETURN)));
    EXPECT_EQ(Path(), home + "/Pictures/albums/abs.bmp");
}

TEST_F(SaveDialog, OpensInThePicturesFolderWithTheNameFocusedAndItsFoldersListed) {
    std::u16string shown, focused;
    std::vector<std::u16string> listed;
    // Taken before Run, so the count covers the dialog and the probe's timer window, which Run
    // destroys itself.
    auto before = LiveCounts();
    BOOL result = Run(Probe() + Press(VK_ESCAPE), 260, 0x804, [&](HWND dialog) {
        shown = ItemText(dialog, kFolderPath);
        // Read inside the probe, because the focus moves away when the dialog closes.
        focused = GetDlgCtrlID(GetFocus()) == kNameField ? u"name" : u"other";
        HWND list = GetDlgItem(dialog, kFolderList);
        for (int i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) {
            WCHAR item[64] = {};
            // LB_GETTEXT takes no length limit, so the array has to be large enough for the
            // longest folder name the fixture makes.
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item));
            listed.push_back(item);
        }
        RECT r{};
        GetWindowRect(dialog, &r);
        EXPECT_EQ(r.top, user::kTaskBarHeight) << "full screen below the task bar";
        EXPECT_EQ(r.bottom, kHeight);
        EXPECT_EQ(r.right - r.left, kWidth);
        EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN);
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(shown, ToUtf16(home + "/Pictures"));
    EXPECT_EQ(focused, u"name");
    // The parent entry comes first, then the folders in an order that ignores case; plain
    // character order would put "Trips" before "albums". The folder .hidden is left out.
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"..", u"albums", u"Trips"}));
    // Handles the messages still queued before the objects are counted again.
    Pump();
    EXPECT_EQ(LiveCounts(), before) << "the dialog gave back everything it made";
}

// As a card on a large screen the dialog is larger and lists the existing files of the
// chosen type beside the folders (hidden ones and other types left out); choosing one puts
// its name in the name field. On a handheld's screen there is no such list.
TEST_F(SaveDialog, AsACardItListsTheFilesOfTheChosenTypeBesideTheFolders) {
    // The capital extension checks that the pattern *.bmp matches without regard to case. The next
    // two files must be left out, one for its type and one for its leading dot.
    std::ofstream(home + "/Pictures/Beach.BMP") << "b";
    std::ofstream(home + "/Pictures/notes.txt") << "n";
    std::ofstream(home + "/Pictures/.secret.bmp") << "s";
    constexpr int kFileList = 0x460;
    auto items = [](HWND list) {
        std::vector<std::u16string> texts;
        for (int i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) {
            WCHAR item[64] = {};
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item));
            texts.push_back(item);
        }
        return texts;
    };
    // Starts as true, so the check below also fails if the probe did not run.
    bool smallHasList = true;
    Run(Probe() + Press(VK_ESCAPE), 260, 0x804,
        [&](HWND dialog) { smallHasList = GetDlgItem(dialog, kFileList) != nullptr; });
    EXPECT_FALSE(smallHasList);

    // The screen grows between the two runs, so the same dialog code is seen first in its handheld
    // form and then as a card.
    user::ChangeScreenSize(1920, 1080);
    std::vector<std::u16string> files, folders;
    std::u16string taken;
    RECT card{}, folderList{}, fileList{};
    Run(Probe() + Press(VK_ESCAPE), 260, 0x804, [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, kFileList);
        // A failed ASSERT inside the lambda leaves just the lambda. Run then finishes, and the
        // checks after it fail on the empty lists.
        ASSERT_NE(list, nullptr);
        files = items(list);
        folders = items(GetDlgItem(dialog, kFolderList));
        GetWindowRect(dialog, &card);
        GetWindowRect(GetDlgItem(dialog, kFolderList), &folderList);
        GetWindowRect(list, &fileList);
        // LB_SETCURSEL changes the choice without telling the parent, so the notification a real
        // tap would cause is sent by hand. Index 1 is old.bmp, after Beach.BMP.
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kFileList, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        taken = ItemText(dialog, kNameField);
    });
    EXPECT_EQ(files, (std::vector<std::u16string>{u"Beach.BMP", u"old.bmp"}));
    EXPECT_EQ(folders, (std::vector<std::u16string>{u"..", u"albums", u"Trips"}));
    EXPECT_EQ(taken, u"old.bmp");
    EXPECT_LT(card.right - card.left, 1920 / 2) << "a card, not the whole screen";
    EXPECT_GT(card.right - card.left, kWidth) << "larger than a handheld's screen";
    EXPECT_LE(folderList.right, fileList.left) << "the files stand beside the folders";
    EXPECT_LE(fileList.right, card.right);
}

TEST_F(SaveDialog, AMissingPicturesFolderStartsAtHome) {
    // user-dirs.dirs still names the folder, so this tests a configured folder that does not
    // exist, not a missing setting.
    fs::remove_all(home + "/Pictures");
    std::u16string shown;
    Run(Probe() + Press(VK_ESCAPE), 260, 0x804,
        [&](HWND dialog) { shown = ItemText(dialog, kFolderPath); });
    EXPECT_EQ(shown, ToUtf16(home));
}

TEST_F(SaveDialog, TheFolderListLeadsDownAndUp) {
    // Tab to the list; Down, Down choose "albums" (after ".."), Enter opens it; there Down
    // chooses "..", which leads back up; "albums" again, and the name is saved there.
    const std::vector<Step> albums = Press(VK_DOWN) + Press(VK_DOWN) + Press(VK_RETURN);
    // The two Downs reach "albums" the second time as well because a newly opened folder starts
    // with nothing chosen: the first Down takes "..", the second "albums". Shift+Tab then goes
    // back to the name field.
    ASSERT_TRUE(Run(Press(VK_TAB) + albums + Press(VK_DOWN) + Press(VK_RETURN) + albums +
                    Chord(VK_SHIFT, VK_TAB) + TypeText(u"x") + Press(VK_RETURN)));
    EXPECT_EQ(Path(), home + "/Pictures/albums/x.bmp");
}

TEST_F(SaveDialog, ANameOfAFolderOpensItInsteadOfSaving) {
    // The first Enter opens Trips and keeps the dialog going. The result is y.bmp and not
    // Tripsy.bmp, so the folder's name must not stay in front of what is typed next.
    ASSERT_TRUE(Run(TypeText(u"Trips") + Press(VK_RETURN) + TypeText(u"y") + Press(VK_RETURN)));
    EXPECT_EQ(Path(), home + "/Pictures/Trips/y.bmp");
}

TEST_F(SaveDialog, AMissingFolderIsRefusedInTheDialogWhichStaysOpen) {
    std::u16string message;
    bool open = false;
    // The wait comes after the refused Enter, so the probe sees the dialog in its refusing state.
    // Escape then closes it, which is why the result is FALSE.
    BOOL result = Run(
        TypeText(u"nowhere/shot") + Press(VK_RETURN) + Probe() + Press(VK_BACK) + Press(VK_ESCAPE),
        260, 0x804, [&](HWND dialog) {
            open = user::DialogOf(dialog) != nullptr;
            message = ItemText(dialog, kMessage);
        });
    EXPECT_FALSE(result);
    EXPECT_TRUE(open);
    // The message names the missing folder by its full path, without the file name typed after it.
    EXPECT_EQ(message, u"The folder " + ToUtf16(home + "/Pictures/nowhere") + u" does not exist.");
    EXPECT_EQ(buffer[0], 0) << "nothing is given back";
}

TEST_F(SaveDialog, WithoutPathMustExistAMissingFolderIsTheCallersToFind) {
    // The same input as in the test above, but with flags 0 the folder is not checked and the path
    // is given back as typed.
    ASSERT_TRUE(Run(TypeText(u"nowhere/shot") + Press(VK_RETURN), 260, 0));
    EXPECT_EQ(Path(), home + "/Pictures/nowhere/shot.bmp");
}

TEST_F(SaveDialog, APathLongerThanTheBufferIsRefusedAndTheErrorSaysSo) {
    // The path is home + "/Pictures/shot.bmp": room for one character less is too little.
    const DWORD fits = static_cast<DWORD>(home.size() + 18 + 1);
    std::u16string message;
    EXPECT_FALSE(Run(TypeText(u"shot") + Press(VK_RETURN) + Probe() + Press(VK_ESCAPE), fits - 1,
                     0x804, [&](HWND dialog) { message = ItemText(dialog, kMessage); }));
    // The dialog was left by Escape, yet the error still tells of the small buffer; an ordinary
    // cancel gives 0.
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    EXPECT_NE(message.find(u"too long"), std::u16string::npos) << ToUtf8(message);
    EXPECT_EQ(buffer[0], 0);
    // One character more is enough. The error must be back at 0 and not left over from the refused
    // run.
    ASSERT_TRUE(Run(TypeText(u"shot") + Press(VK_RETURN), fits));
    EXPECT_EQ(Path(), home + "/Pictures/shot.bmp");
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// The Name field takes no more characters than the caller's buffer holds beside its zero: a
// name that fills it exactly is given back whole, and what is typed past it is not taken.
TEST_F(SaveDialog, TheNameFieldHoldsNoMoreThanTheBuffer) {
    // Has to leave room for the home folder's path: with more than 194 characters there, the
    // unsigned count of letters below would wrap around. With 30 characters it is 200 - 1 - 30 - 1
    // - 4 = 164 letters, and the whole name has 30 + 1 + 164 + 4 = 199.
    constexpr DWORD kMaxFile = 200;
    const std::u16string name =
        ToUtf16(home) + u"/" + std::u16string(kMaxFile - 1 - home.size() - 1 - 4, u's') + u".bmp";
    ASSERT_EQ(name.size(), kMaxFile - 1);
    size_t held = 0;
    std::u16string shown;
    // The three extra letters must be dropped as they are typed. Should Enter be refused, the
    // Escape after it closes the dialog, so the test fails on the result instead of running out of
    // input.
    ASSERT_TRUE(Run(TypeText(name + u"zzz") + Probe() + Press(VK_RETURN) + Press(VK_ESCAPE),
                    kMaxFile, 0x804, [&](HWND dialog) {
                        HWND field = GetDlgItem(dialog, kNameField);
                        held = static_cast<size_t>(SendMessageW(field, WM_GETTEXTLENGTH, 0, 0));
                        shown = ItemText(dialog, kNameField);
                    }));
    EXPECT_EQ(held, kMaxFile - 1);
    EXPECT_EQ(shown, name);
    EXPECT_EQ(Path(), ToUtf8(name));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(SaveDialog, CancelEscapeAndClosingGiveZeroAndLeaveTheBufferAlone) {
    // Both ways type a name first, so an untouched buffer shows that the typed text was dropped.
    // From the name field four Tabs lead to the Cancel button, which Enter then presses.
    const std::vector<std::pair<const char*, std::function<std::vector<Step>()>>> ways = {
        {"escape", [] { return TypeText(u"a") + Press(VK_ESCAPE); }},
        {"cancel",
         [] {
             return TypeText(u"a") + Press(VK_TAB) + Press(VK_TAB) + Press(VK_TAB) + Press(VK_TAB) +
                    Press(VK_RETURN);
         }},
    };
    for (const auto& [what, steps] : ways) {
        EXPECT_FALSE(Run(steps())) << what;
        EXPECT_EQ(buffer[0], 0) << what;
        EXPECT_EQ(CommDlgExtendedError(), 0u) << what;
    }
    // WM_CLOSE is posted and not sent, so the probe returns before the dialog starts to close.
    EXPECT_FALSE(Run(TypeText(u"a") + Probe(), 260, 0x804, [](HWND dialog) {
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    })) << "closing";
    EXPECT_EQ(buffer[0], 0);
}

// `taken` is the return value expected for the line; `value` is compared just for lines that are
// taken.
struct UserDirsCase {
    const char* what;
    const char* line;
    bool taken;
    const char* value;
};

// Calls the line reader directly with "/h" as the home folder, so neither the environment nor a
// file plays a part. A value must be quoted and closed, and start with $HOME or a slash.
TEST(UserDirs, LinesAreReadAsXdgUserDirReadsThem) {
    // clang-format off
    const UserDirsCase cases[] = {
        // what                 line                                          taken  value
        {"home relative",       "XDG_PICTURES_DIR=\"$HOME/Pictures\"",        true,  "/h/Pictures"},
        {"home itself",         "XDG_PICTURES_DIR=\"$HOME/\"",                true,  "/h/"},
        {"absolute",            "  XDG_PICTURES_DIR=\"/srv/pics\"",           true,  "/srv/pics"},
        {"escaped quote",       "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"", true,  "/h/My \"Pics\""},
        {"another setting",     "XDG_MUSIC_DIR=\"$HOME/Music\"",              false, ""},
        {"a comment",           "# XDG_PICTURES_DIR=\"$HOME/x\"",             false, ""},
        {"relative is refused", "XDG_PICTURES_DIR=\"Pictures\"",              false, ""},
        {"unclosed",            "XDG_PICTURES_DIR=\"$HOME/Pictures",          false, ""},
    };
    // clang-format on
    for (const UserDirsCase& c : cases) {
        std::string value;
        // The result arrives in `value` with $HOME replaced and escapes resolved. A trailing slash
        // is kept: "$HOME/" becomes "/h/".
        EXPECT_EQ(user::UserDirsValue(c.line, "PICTURES", "/h", value), c.taken) << c.what;
        if (c.taken) {
            EXPECT_EQ(value, c.value) << c.what;
        }
    }
}

// One message box type, the keys pressed and the button id expected. `keys` is a function, so its
// steps are built when the test body calls it.
struct BoxCase {
    const char* what;
    UINT type;
    std::vector<Step> (*keys)();
    int result;
};

class MessageBoxes : public ControlTest, public ::testing::WithParamInterface<BoxCase> {};

// Escape answers a box that has OK alone with IDOK and one with Cancel with IDCANCEL. A box with
// Yes and No ignores it, so that row needs the Enter after it, which takes Yes as the default
// button.
TEST_P(MessageBoxes, AnswerWithTheButtonChosen) {
    const BoxCase& c = GetParam();
    display.Script(c.keys());
    auto before = LiveCounts();
    EXPECT_EQ(MessageBoxW(parent, u"Something to say.", u"Caption", c.type), c.result);
    Pump();
    EXPECT_EQ(LiveCounts(), before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Buttons, MessageBoxes, ::testing::Values(
    //      what                            type          keys                                           result
    BoxCase{"OK by Enter",                  MB_OK,        [] { return Press(VK_RETURN); },                IDOK},
    BoxCase{"OK by Escape",                 MB_OK,        [] { return Press(VK_ESCAPE); },                IDOK},
    BoxCase{"Cancel by Escape",             MB_OKCANCEL,  [] { return Press(VK_ESCAPE); },                IDCANCEL},
    BoxCase{"Cancel by Tab and Enter",      MB_OKCANCEL,  [] { return Press(VK_TAB) + Press(VK_RETURN); }, IDCANCEL},
    BoxCase{"No by Tab and Enter",          MB_YESNO,     [] { return Press(VK_TAB) + Press(VK_RETURN); }, IDNO},
    BoxCase{"Yes ignores Escape",           MB_YESNO,     [] { return Press(VK_ESCAPE) + Press(VK_RETURN); }, IDYES}),
    NameFromWhat());
// clang-format on

TEST_F(ControlTest, AMessageBoxShowsItsTextCentredInAFramedBoxWithItsCaption) {
    // Filled in by the hook while the box is open and checked after MessageBoxW has returned, when
    // the window is gone.
    HWND seen = nullptr;
    std::u16string text, caption;
    RECT box{};
    uint32_t corner = 0, inside = 0;
    // The timer belongs to the parent window, and the box's own message loop dispatches it, so the
    // hook runs while MessageBoxW is still waiting.
    rec.hook = [&](HWND window, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message != WM_TIMER)
            return 0;
        KillTimer(window, 1);
        seen = GetActiveWindow();
        // Paints the box at once, so the pixels read below are its own and not what was on the
        // screen before.
        UpdateWindow(seen);
        GetWindowRect(seen, &box);
        // The corner pixel belongs to the frame and the one diagonally inside it to the
        // background, so the two together show a frame one pixel wide.
        corner = Pixel(box.left, box.top);
        inside = Pixel(box.left + 1, box.top + 1);
        WCHAR t[256] = {};
        // The box's text is in the control with id 0xFFFF, while its caption is the window's own
        // text.
        GetDlgItemTextW(seen, 0xFFFF, t, 256);
        text = t;
        GetWindowTextW(seen, t, 256);
        caption = t;
        // Nothing in the script closes the box, so the hook posts Enter, which is handled after it
        // returns and presses OK.
        PostMessageW(seen, WM_KEYDOWN, VK_RETURN, 0);
        return 1;
    };
    // Due at 50 ms, within the 100 ms the script waits.
    SetTimer(parent, 1, 50, nullptr);
    display.Script({Wait(100)});
    EXPECT_EQ(MessageBoxW(parent, u"/tmp/a.bmp\n\nThere is no space left.", u"Not saved",
                          MB_OK | MB_ICONERROR),
              IDOK);
    // Stays null if the hook did not get to run, and then none of the checks below would mean
    // anything.
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(text, u"/tmp/a.bmp\n\nThere is no space left.");
    EXPECT_EQ(caption, u"Not saved");
    // Centred on the screen (to the pixel, halves rounded down), framed black on white.
    EXPECT_EQ(box.left, (kWidth - (box.right - box.left)) / 2);
    EXPECT_EQ(box.top, (kHeight - (box.bottom - box.top)) / 2);
    EXPECT_EQ(corner, 0x000000u);
    EXPECT_EQ(inside, 0xFFFFFFu);
}

}  // namespace
}  // namespace qv::test
