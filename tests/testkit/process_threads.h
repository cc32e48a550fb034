#pragma once
// The threads of this process as Linux shows them in /proc/self/task: their ids, and a line of one
// thread's files (comm, status).
#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

namespace testkit {

inline std::vector<std::string> threadIds()
{
    std::vector<std::string> ids;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ids.emplace_back(entry->d_name);
        closedir(tasks);
    }
    return ids;
}

// The first line of /proc/self/task/<id>/<file> that starts with `key` (the whole first line when
// the key is empty).
inline std::string taskLine(const std::string& id, const char* file, const std::string& key = "")
{
    std::ifstream in("/proc/self/task/" + id + "/" + file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0)
            return line;
    return "";
}

// The ids of the threads with this name.
inline std::vector<std::string> threadsNamed(const std::string& name)
{
    std::vector<std::string> named;
    for (const std::string& id : threadIds())
        if (taskLine(id, "comm") == name)
            named.push_back(id);
    return named;
}

} // namespace testkit
