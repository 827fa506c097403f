// tests/support/tree_links.h — a copy of a folder tree made of hard links
// where they can be made, copies where not, and a tree's state to tell that
// nothing wrote into it; header-only, so the benches use it without the test
// support library.
#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>

// Hard links keep each program's own path inside the copy (a symbolic link
// would resolve back to the source tree).
inline void fn_vLinkTree(const std::filesystem::path& from, const std::filesystem::path& to)
{
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path dest = to / fs::relative(it->path(), from);
        if (it->is_directory()) {
            fs::create_directories(dest);
        } else if (it->is_regular_file()) {
            std::error_code ec;
            fs::create_hard_link(it->path(), dest, ec);
            if (ec) fs::copy_file(it->path(), dest, fs::copy_options::overwrite_existing);
        }
    }
}

// Each entry of a tree by name, with what tells a file that was replaced or
// written (its inode, size and time): a run that writes into the tree
// changes it.
inline std::set<std::string> fn_setTreeState(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::set<std::string> set;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st{};
        lstat(it->path().c_str(), &st);
        set.insert(fs::relative(it->path(), root).string() + " " + std::to_string(st.st_ino) + " " +
                   std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                   std::to_string(st.st_mtim.tv_nsec));
    }
    return set;
}
