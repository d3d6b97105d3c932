#pragma once
// What a folder holds, to show that a write left nothing behind and disturbed nothing beside it.
#include <climits>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline std::string FileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry, dot files included, as it is: a link by what it names and what can be read
// through it, a folder as "folder", a file by its bytes.
inline std::map<std::string, std::string> FolderSnapshot(const std::string &dir) {
    std::map<std::string, std::string> entries;
    DIR *d = opendir(dir.c_str());
    if (!d) return entries;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX] = {};
            ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
            entries[name] = "link to " + std::string(target, n > 0 ? (size_t)n : 0) + ": " + FileBytes(path);
        } else if (S_ISDIR(st.st_mode)) {
            entries[name] = "folder";
        } else {
            entries[name] = FileBytes(path);
        }
    }
    closedir(d);
    return entries;
}
