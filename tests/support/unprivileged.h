#pragma once

// Root ignores permission bits and CI runs as root, so what an ordinary user
// may or may not do is tried as nobody:nogroup. Run by an ordinary user, the
// tests are that user already and stay in their own process.

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

namespace stereopair::testing {

inline bool RunningAsRoot() { return geteuid() == 0; }

struct Account {
    uid_t uid;
    gid_t gid;
};

// The account the unprivileged parts run as: nobody:nogroup under root, else the test's own.
inline Account UnprivilegedAccount() {
    if (!RunningAsRoot()) return {geteuid(), getegid()};
    const passwd* user = getpwnam("nobody");
    const group* users = getgrnam("nogroup");
    return {user ? user->pw_uid : 65534, users ? users->gr_gid : 65534};
}

// A second ordinary account (daemon), for files and links of "another user".
inline Account SecondAccount() {
    const passwd* user = getpwnam("daemon");
    return {user ? user->pw_uid : 1, user ? user->pw_gid : 1};
}

// Makes this process that account for good: supplementary groups, then the
// group, then the user. False if it could not.
inline bool BecomeUnprivileged() {
    if (!RunningAsRoot()) return true;
    const Account account = UnprivilegedAccount();
    return setgroups(0, nullptr) == 0 && setgid(account.gid) == 0 && setuid(account.uid) == 0 &&
           geteuid() == account.uid && setuid(0) != 0;
}

// Gives a file, folder or link (not what it points to) to that account.
inline void GiveToUnprivileged(const std::filesystem::path& path) {
    const Account account = UnprivilegedAccount();
    if (lchown(path.c_str(), account.uid, account.gid) != 0) ADD_FAILURE() << "cannot give away " << path;
}

// Runs `body` as that account and returns what it returns: under root in a
// forked child, so this process keeps its rights; otherwise right here. A
// failure inside the child does not reach gtest: report it in the text.
inline std::string AsUnprivileged(const std::function<std::string()>& body) {
    if (!RunningAsRoot()) return body();
    int channel[2];
    if (pipe(channel) != 0) return "no pipe to the unprivileged child";
    const pid_t child = fork();
    if (child < 0) return "no unprivileged child";
    if (child == 0) {
        close(channel[0]);
        std::string said = "cannot drop privileges";
        if (BecomeUnprivileged()) {
            try {
                said = body();
            } catch (const std::exception& e) {
                said = std::string("uncaught: ") + e.what();
            }
        }
        for (std::size_t sent = 0; sent < said.size();) {
            const ssize_t count = write(channel[1], said.data() + sent, said.size() - sent);
            if (count <= 0 && errno != EINTR) break;
            if (count > 0) sent += static_cast<std::size_t>(count);
        }
        _exit(0);  // no exit handlers: they belong to the parent's test run
    }
    close(channel[1]);
    std::string said;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(channel[0], buffer, sizeof buffer);
        if (count > 0) said.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR) break;
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        said += " [the unprivileged child ended with status " + std::to_string(status) + "]";
    return said;
}

}  // namespace stereopair::testing
