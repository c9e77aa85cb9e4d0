// Files and the local heap of the base services: CREATE_ALWAYS replaces a file only when it
// is closed whole, failures name the platform's errors, and every local block is counted.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/api/base.h"
#include "platform/base/base_internal.h"
#include "platform/core/handles.h"
#include "tests/support/temp_dir.h"

namespace {

using qv::test::ReadWholeFile;
using qv::test::TempDir;
using qv::test::WriteWholeFile;

// EXPECT_TRUE rather than ASSERT_TRUE, because a fatal assertion cannot be used in a function that
// returns a value. A path that does not convert is reported and the test goes on with what the
// converter left.
std::u16string Wide(const std::string& path) {
    std::u16string wide;
    EXPECT_TRUE(qv::Utf8ToUtf16(path, wide));
    return wide;
}

// The handle comes back unchecked. Callers compare it with INVALID_HANDLE_VALUE, not with null,
// because that is how CreateFileW reports failure.
HANDLE CreateForWriting(const std::string& path, DWORD disposition = CREATE_ALWAYS) {
    return CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Entries of any kind count, hidden ones too, but not those in subfolders. A temporary left beside
// the target therefore raises the result by one.
size_t FilesIn(const std::string& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST(CreateFileW, ReplacesTheOldFileOnlyWhenClosed) {
    TempDir folder;
    std::string path = folder.path() + "/shot.bmp";
    WriteWholeFile(path, "old");
    // The mode is set explicitly so that the check after the close can tell whether the
    // replacement took over the old file's permission bits.
    chmod(path.c_str(), 0640);

    HANDLE file = CreateForWriting(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The last error is set although the call succeeded: CREATE_ALWAYS over an existing file
    // reports ERROR_ALREADY_EXISTS. Only the handle tells success from failure.
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ALREADY_EXISTS});
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "new ", 4, &written, nullptr));
    EXPECT_TRUE(WriteFile(file, "contents", 8, &written, nullptr));
    // The count belongs to the last call alone: 8 for "contents", not the 12 bytes of both writes.
    EXPECT_EQ(written, 8u);
    // Both writes have succeeded, yet a reader of the path still gets the old text; the close
    // below is what puts the new contents in place.
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_TRUE(CloseHandle(file));

    EXPECT_EQ(ReadWholeFile(path), "new contents");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(FilesIn(folder.path()), 1u) << "no temporary file left";
    EXPECT_EQ(qv::Handles().Live(qv::Kind::File), 0u);
}

// Raises no signal for writes past the file-size limit while it lives, then puts it back.
class FileSizeLimit {
public:
    // The order matters: SIGXFSZ ends the process by default, so it is ignored before the limit
    // drops, and an oversized write then fails with an error instead. Only the soft limit changes,
    // because an unprivileged process may raise that again up to the hard one.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse, so that the low limit and the signal's former action are not in force
    // together. Both are settings of the whole process, so the object's scope should stay small.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_;
    void (*previous_)(int);
};

TEST(CreateFileW, AFailedWriteLeavesTheOldFile) {
    TempDir folder;
    std::string path = folder.path() + "/shot.bmp";
    std::string big(4096, 'x');
    struct Row {
        const char* failure;
        const void* data;
        DWORD size;
        rlim_t limit;
        DWORD error;
    };
    // In the first row "BM" fits below the limit of 1000 and at most 998 of the 4096 bytes can
    // follow. In the second the limit plays no part: null data with a size of 10 is refused.
    const Row rows[] = {
        {"the disk refuses the bytes", big.data(), 4096, 1000, ERROR_DISK_FULL},
        {"no data to write", nullptr, 10, RLIM_INFINITY, ERROR_INVALID_PARAMETER},
    };
    for (const Row& row : rows) {
        WriteWholeFile(path, "old");
        HANDLE file = CreateForWriting(path);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 99;
        {
            // The limit ends with this block. The later write and the close run under the restored
            // one, so their failures show that the handle remembers the failed write.
            FileSizeLimit limit(row.limit);
            EXPECT_TRUE(WriteFile(file, "BM", 2, &written, nullptr)) << row.failure;
            EXPECT_FALSE(WriteFile(file, row.data, row.size, &written, nullptr)) << row.failure;
            EXPECT_EQ(GetLastError(), row.error) << row.failure;
        }
        // A partial count is allowed, a full one is not: at most 4095 in the first row and 9 in
        // the second.
        EXPECT_LT(written, row.size) << row.failure;
        EXPECT_FALSE(WriteFile(file, "more", 4, &written, nullptr)) << row.failure;
        // The close reports that the file was not replaced, but it still has to remove the
        // temporary, as the folder count below checks.
        EXPECT_FALSE(CloseHandle(file)) << row.failure;
        EXPECT_EQ(ReadWholeFile(path), "old") << row.failure;
        EXPECT_EQ(FilesIn(folder.path()), 1u) << row.failure << ": temporary file left";
    }
}

TEST(CreateFileW, FailsWithThePlatformsErrors) {
    TempDir folder;
    std::string existing = folder.path() + "/existing";
    WriteWholeFile(existing, "x");
    // As on the platform a read-only file is not replaced (whoever runs it, root too); nor
    // is a FIFO or a device, which a rename would drop.
    std::string readOnly = folder.path() + "/read-only";
    WriteWholeFile(readOnly, "r");
    std::filesystem::permissions(readOnly, std::filesystem::perms(0444));
    std::string fifo = folder.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        std::u16string path;
        DWORD access;
        DWORD disposition;
        DWORD error;
    };
    // A missing last part gives ERROR_FILE_NOT_FOUND, a missing folder before it
    // ERROR_PATH_NOT_FOUND. The lone surrogate 0xD800 has no UTF-8 form, and 99 is no disposition,
    // so both are bad parameters.
    const Row rows[] = {
        {Wide(folder.path() + "/missing"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {Wide(folder.path() + "/no/missing"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {Wide(folder.path() + "/no/new"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {Wide(folder.path()), GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {Wide(folder.path()), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {Wide(existing), GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
        {Wide(existing), GENERIC_WRITE, 99, ERROR_INVALID_PARAMETER},
        {Wide(folder.path()) + u"/\xD800", GENERIC_WRITE, CREATE_ALWAYS, ERROR_INVALID_PARAMETER},
        {u"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {Wide(readOnly), GENERIC_WRITE, CREATE_ALWAYS, ERROR_FILE_READ_ONLY},
        {Wide(fifo), GENERIC_WRITE, CREATE_ALWAYS, ERROR_BAD_FILE_TYPE},
        {u"/dev/null", GENERIC_WRITE, CREATE_ALWAYS, ERROR_BAD_FILE_TYPE},
    };
    for (const Row& row : rows) {
        std::string shown;
        // The result is ignored because the row with the lone surrogate cannot convert; the text
        // only labels failures.
        qv::Utf16ToUtf8(row.path, shown);
        // Neighbouring rows can expect the same error, so the last one is cleared to keep a stale
        // value from passing the check.
        SetLastError(0);
        HANDLE file = CreateFileW(row.path.c_str(), row.access, 0, nullptr, row.disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE) << shown << " disposition " << row.disposition;
        EXPECT_EQ(GetLastError(), row.error) << shown << " disposition " << row.disposition;
    }
    EXPECT_EQ(qv::Handles().Live(qv::Kind::File), 0u);
    EXPECT_EQ(ReadWholeFile(existing), "x");
    EXPECT_EQ(ReadWholeFile(readOnly), "r");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    // The three are the existing file, the read-only file and the FIFO.
    EXPECT_EQ(FilesIn(folder.path()), 3u) << "no temporary left";
}

TEST(ReadFile, ReadsBackWhatWasWrittenUnderAUtf16Name) {
    TempDir folder;
    // The bytes C3 A9 are one letter in UTF-8 and become the single unit 00E9 in UTF-16, so the
    // name has to survive the conversion in both directions.
    std::string path = folder.path() + "/caf\xC3\xA9.bmp";
    HANDLE file = CreateForWriting(path, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SUCCESS});
    DWORD count = 0;
    EXPECT_TRUE(WriteFile(file, "abcdef", 6, &count, nullptr));
    EXPECT_FALSE(ReadFile(file, nullptr, 0, &count, nullptr)) << "opened for writing only";
    EXPECT_TRUE(CloseHandle(file));

    file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8] = {};
    // Six bytes are read in three steps: 4 of 4 asked, then 2 of 8, then 0. A short read and the
    // end of the file both count as success, so a caller must look at the count.
    EXPECT_TRUE(ReadFile(file, buffer, 4, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "abcd");
    EXPECT_TRUE(ReadFile(file, buffer, 8, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "ef");
    EXPECT_TRUE(ReadFile(file, buffer, 8, &count, nullptr));
    EXPECT_EQ(count, 0u) << "end of file";
    EXPECT_FALSE(WriteFile(file, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    EXPECT_TRUE(CloseHandle(file));
    // The closed value must stay invalid for a second close and for the write further down; no
    // other file is opened in between.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(WriteFile(file, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
}

TEST(LocalAlloc, ZeroFillsAndCountsEveryLiveBlock) {
    // Blocks allocated elsewhere in the process may be live already, so the checks are relative to
    // this count.
    size_t before = qv::base::LiveLocalBlocks();
    auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, 1064));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(qv::base::LiveLocalBlocks(), before + 1);
    EXPECT_TRUE(std::all_of(block, block + 1064, [](BYTE b) { return b == 0; }));
    // A block of no bytes still has an address of its own, which has to be freed like another.
    HLOCAL empty = LocalAlloc(LMEM_FIXED, 0);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(LocalFree(empty), nullptr);
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(qv::base::LiveLocalBlocks(), before);

    int notOurs = 0;
    // LocalFree returns null on success and hands the pointer back on failure, so a refused
    // address comes back unchanged.
    EXPECT_EQ(LocalFree(&notOurs), &notOurs) << "a pointer LocalAlloc never gave";
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    EXPECT_EQ(LocalFree(nullptr), nullptr);
    EXPECT_EQ(LocalAlloc(0x0002 /* LMEM_MOVEABLE */, 16), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

}  // namespace
