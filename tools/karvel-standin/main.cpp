// Stand-in for the main backup program "Karvel.exe", for tests only.
//
// Every run appends to "standin-record.txt" beside the executable:
//   run <ISO local time with ms> <pid>
//   cwd <current folder>
//   uid <real user id>
//   home <HOME of its environment>
//   arg <argument>          (one line per argument after the program name)
//   end <exit code>
// and then exits with the code (after the delay) that "standin-rules.txt"
// beside the executable asks for:
//   exit=<code>             exit code of every run (default 0)
//   delay=<ms>              time to wait before exiting (default 0)
//   exit.<n>=<code>         exit code of the n-th run only (1-based)
//   delay.<n>=<ms>          delay of the n-th run only

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <climits>

namespace {

std::string ownFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::map<std::string, std::string> readRules(const std::string &file)
{
    std::map<std::string, std::string> rules;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#')
            rules[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return rules;
}

int countRuns(const std::string &file)
{
    std::ifstream in(file);
    std::string line;
    int runs = 0;
    while (std::getline(in, line))
        if (line.rfind("run ", 0) == 0)
            ++runs;
    return runs;
}

std::string nowText()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    char out[80];
    std::snprintf(out, sizeof out, "%s.%03d", buf, static_cast<int>(ms));
    return out;
}

long number(const std::map<std::string, std::string> &rules, const std::string &key, long def)
{
    const auto it = rules.find(key);
    return it == rules.end() ? def : std::strtol(it->second.c_str(), nullptr, 10);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string dir = ownFolder();
    const std::string recordFile = dir + "/standin-record.txt";
    const auto rules = readRules(dir + "/standin-rules.txt");
    const int run = countRuns(recordFile) + 1;
    const long code = number(rules, "exit." + std::to_string(run), number(rules, "exit", 0));
    const long delay = number(rules, "delay." + std::to_string(run), number(rules, "delay", 0));

    {
        std::ofstream out(recordFile, std::ios::app);
        char cwd[PATH_MAX];
        out << "run " << nowText() << ' ' << getpid() << '\n';
        out << "cwd " << (getcwd(cwd, sizeof cwd) ? cwd : "") << '\n';
        const char *home = std::getenv("HOME");
        out << "uid " << getuid() << '\n';
        out << "home " << (home ? home : "") << '\n';
        for (int i = 1; i < argc; ++i)
            out << "arg " << argv[i] << '\n';
        out << "end " << code << '\n';
    }
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return static_cast<int>(code);
}
