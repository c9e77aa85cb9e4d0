// For tests of what a started program inherits: writes the descriptors this process was
// started with, one number a line in ascending order, to the file named by $QV_FD_LIST
// (written beside and renamed, so a file seen is complete). Ignores its arguments.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main() {
    const char* out = getenv("QV_FD_LIST");
    DIR* dir = opendir("/proc/self/fd");
    if (!out || !dir)
        return 2;
    std::vector<int> open;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.' && atoi(entry->d_name) != dirfd(dir))
            open.push_back(atoi(entry->d_name));
    }
    closedir(dir);
    std::sort(open.begin(), open.end());
    const std::string temporary = std::string(out) + ".tmp";
    FILE* file = fopen(temporary.c_str(), "w");
    if (!file)
        return 2;
    for (int fd : open)
        fprintf(file, "%d\n", fd);
    fclose(file);
    return rename(temporary.c_str(), out) == 0 ? 0 : 2;
}
