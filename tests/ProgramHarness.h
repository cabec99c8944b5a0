// SPDX-License-Identifier: MIT
// Runs the real program in a temporary folder and collects what it says.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

struct ProgramResult {
    std::string Out; // standard output
    std::string Err; // standard error
    int Status;      // exit status, or 1000 + signal number
};

struct RunOptions {
    rlim_t FileSizeLimit = RLIM_INFINITY;
    rlim_t AddressSpaceLimit = RLIM_INFINITY; // bytes, as ulimit -v sets it
    rlim_t OpenFileLimit = RLIM_INFINITY;     // handles, as ulimit -n sets it
    rlim_t ProcessLimit = RLIM_INFINITY;      // processes and threads of the user, as ulimit -u
    std::string StandardOutput;               // a file for standard output instead of the pipe
    bool AppendOutput = false;                // StandardOutput is opened as >> opens it
    std::string StandardInput;                // a file for standard input
    int InputFd = -1;                         // a handle for standard input
    uid_t User = 0;                           // another user to run as, when not 0
    int IgnoredSignal = 0;                    // a signal the program starts with ignored
    unsigned Seconds = 0;                     // when not 0, SIGALRM ends a program that hangs
    // Bit N set: the program starts with descriptor N (0, 1 or 2) closed.
    unsigned ClosedStandard = 0;
    // A command that runs the program (strace and its arguments, say): the
    // program and its arguments follow it. Found on PATH.
    std::vector<std::string> Wrapper;
};

inline std::string ReadAll(int Fd) {
    std::string Text;
    char Chunk[4096];
    ssize_t Got;
    while ((Got = read(Fd, Chunk, sizeof Chunk)) > 0 || (Got < 0 && errno == EINTR)) {
        if (Got > 0) {
            Text.append(Chunk, static_cast<size_t>(Got));
        }
    }
    return Text;
}

// Why another user cannot reach Path (a folder on the way, or Path itself,
// that others may not pass), or empty when they can.
inline std::string WhyOthersCannotReach(const std::filesystem::path& Path) {
    std::filesystem::path Walk = std::filesystem::absolute(Path);
    for (;;) {
        struct stat Info;
        if (stat(Walk.c_str(), &Info) != 0) {
            return Walk.string() + " cannot be looked at";
        }
        if ((Info.st_mode & S_IXOTH) == 0) {
            return Walk.string() + " cannot be passed by other users";
        }
        if (Walk == Walk.root_path()) {
            return {};
        }
        Walk = Walk.parent_path();
    }
}

// The program as another user can run it: the built one when others can
// reach it, else a copy in a folder of its own in the temporary folder, made
// once and removed when the tests end. Empty when neither can be had.
inline const std::string& ProgramForOthers() {
    static const std::string Program = [] {
        if (WhyOthersCannotReach(TABCONV_BINARY).empty()) {
            return std::string(TABCONV_BINARY);
        }
        std::string Folder =
            (std::filesystem::temp_directory_path() / "tabconv-program-XXXXXX").string();
        if (mkdtemp(Folder.data()) == nullptr || chmod(Folder.c_str(), 0755) != 0) {
            return std::string();
        }
        static std::string Made;
        Made = Folder;
        atexit([] {
            std::error_code Ignored;
            std::filesystem::remove_all(Made, Ignored);
        });
        const std::filesystem::path Copy = std::filesystem::path(Folder) / "tabconv";
        std::error_code Failed;
        std::filesystem::copy_file(TABCONV_BINARY, Copy, Failed);
        if (Failed || chmod(Copy.c_str(), 0755) != 0 || !WhyOthersCannotReach(Copy).empty()) {
            return std::string();
        }
        return Copy.string();
    }();
    return Program;
}

// Why a test cannot run the program as another user in Folder, or empty
// when it can.
inline std::string WhyNotAsAnotherUser(const std::filesystem::path& Folder) {
    if (ProgramForOthers().empty()) {
        return "no copy of the program can be placed where other users reach it";
    }
    return WhyOthersCannotReach(Folder);
}

// Root may read and write anything, so a test of what a user may not do
// runs the program as another user when it runs as root: Options.User is
// set, and Folder opened to others with FolderMode. Returns why that cannot
// be, or empty; a test that is not root runs the program as itself.
inline std::string AsAnotherUserWhenRoot(const std::filesystem::path& Folder,
                                         RunOptions& Options, mode_t FolderMode = 0755) {
    if (geteuid() != 0) {
        return {};
    }
    Options.User = 65534;
    chmod(Folder.c_str(), FolderMode);
    return WhyNotAsAnotherUser(Folder);
}

// Starts the program with Args in Folder; its standard output and error go
// to the returned pipes.
inline pid_t StartProgram(const std::filesystem::path& Folder, const std::vector<std::string>& Args,
                          int& OutFd, int& ErrFd, const RunOptions& Options = {}) {
    // Made before the fork: the child allocates nothing. Another user runs
    // a copy where the built program lies out of its reach.
    const char* Program = Options.User != 0 ? ProgramForOthers().c_str() : TABCONV_BINARY;
    std::vector<char*> Argv;
    for (const std::string& Arg : Options.Wrapper) {
        Argv.push_back(const_cast<char*>(Arg.c_str()));
    }
    Argv.push_back(const_cast<char*>(Program));
    for (const std::string& Arg : Args) {
        Argv.push_back(const_cast<char*>(Arg.c_str()));
    }
    Argv.push_back(nullptr);
    int OutPipe[2];
    int ErrPipe[2];
    if (pipe(OutPipe) != 0 || pipe(ErrPipe) != 0) {
        return -1;
    }
    const pid_t Child = fork();
    if (Child == 0) {
        dup2(OutPipe[1], STDOUT_FILENO);
        dup2(ErrPipe[1], STDERR_FILENO);
        close(OutPipe[0]);
        close(ErrPipe[0]);
        close(OutPipe[1]);
        close(ErrPipe[1]);
        signal(SIGINT, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        if (Options.IgnoredSignal != 0) {
            signal(Options.IgnoredSignal, SIG_IGN);
        }
        if (!Options.StandardOutput.empty()) {
            const int File =
                open(Options.StandardOutput.c_str(),
                     O_WRONLY | O_CREAT | (Options.AppendOutput ? O_APPEND : O_TRUNC), 0644);
            if (File < 0 || dup2(File, STDOUT_FILENO) < 0) {
                _exit(126);
            }
            close(File);
        }
        if (!Options.StandardInput.empty()) {
            const int File = open(Options.StandardInput.c_str(), O_RDONLY);
            if (File < 0 || dup2(File, STDIN_FILENO) < 0) {
                _exit(126);
            }
            close(File);
        }
        if (Options.InputFd >= 0 && dup2(Options.InputFd, STDIN_FILENO) < 0) {
            _exit(126);
        }
        if (Options.OpenFileLimit != RLIM_INFINITY) {
            const rlimit Limit = {Options.OpenFileLimit, Options.OpenFileLimit};
            setrlimit(RLIMIT_NOFILE, &Limit);
        }
        if (Options.ProcessLimit != RLIM_INFINITY) {
            const rlimit Limit = {Options.ProcessLimit, Options.ProcessLimit};
            setrlimit(RLIMIT_NPROC, &Limit);
        }
        if (Options.FileSizeLimit != RLIM_INFINITY) {
            const rlimit Limit = {Options.FileSizeLimit, Options.FileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &Limit);
        }
        if (chdir(Folder.c_str()) != 0) {
            _exit(127);
        }
        if (Options.User != 0 && (setgroups(0, nullptr) != 0 || setgid(Options.User) != 0 ||
                                  setuid(Options.User) != 0)) {
            _exit(126);
        }
        if (Options.Seconds != 0) {
            alarm(Options.Seconds);
        }
        for (int Standard = 0; Standard <= 2; ++Standard) {
            if ((Options.ClosedStandard & (1u << Standard)) != 0) {
                close(Standard);
            }
        }
        // Last, so that nothing above runs short of memory.
        if (Options.AddressSpaceLimit != RLIM_INFINITY) {
            const rlimit Limit = {Options.AddressSpaceLimit, Options.AddressSpaceLimit};
            setrlimit(RLIMIT_AS, &Limit);
        }
        if (Options.Wrapper.empty()) {
            execv(Program, Argv.data());
        } else {
            execvp(Argv[0], Argv.data());
        }
        _exit(127);
    }
    close(OutPipe[1]);
    close(ErrPipe[1]);
    OutFd = OutPipe[0];
    ErrFd = ErrPipe[0];
    return Child;
}

inline ProgramResult FinishProgram(pid_t Child, int OutFd, int ErrFd) {
    ProgramResult Result;
    Result.Out = ReadAll(OutFd);
    Result.Err = ReadAll(ErrFd);
    close(OutFd);
    close(ErrFd);
    int Status = 0;
    while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 1000 + WTERMSIG(Status);
    return Result;
}

inline ProgramResult RunProgramIn(const std::filesystem::path& Folder,
                                  const std::vector<std::string>& Args,
                                  const RunOptions& Options = {}) {
    int OutFd = -1;
    int ErrFd = -1;
    const pid_t Child = StartProgram(Folder, Args, OutFd, ErrFd, Options);
    return FinishProgram(Child, OutFd, ErrFd);
}

// Runs the program with Bytes fed to its standard input through a pipe.
inline ProgramResult RunProgramWithInput(const std::filesystem::path& Folder,
                                         const std::vector<std::string>& Args,
                                         const std::string& Bytes, RunOptions Options = {}) {
    // A program that stops reading early must not end the tests.
    signal(SIGPIPE, SIG_IGN);
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0) {
        return {"", "", -1};
    }
    Options.InputFd = Pipe[0];
    int OutFd = -1;
    int ErrFd = -1;
    const pid_t Child = StartProgram(Folder, Args, OutFd, ErrFd, Options);
    close(Pipe[0]);
    std::thread Writer([&] {
        for (size_t Put = 0; Put < Bytes.size();) {
            const ssize_t Done = write(Pipe[1], Bytes.data() + Put, Bytes.size() - Put);
            if (Done <= 0) {
                break;
            }
            Put += static_cast<size_t>(Done);
        }
        close(Pipe[1]);
    });
    ProgramResult Result = FinishProgram(Child, OutFd, ErrFd);
    Writer.join();
    return Result;
}

// Whether the program has ended, without collecting its status.
inline bool HasEnded(pid_t Child) {
    siginfo_t Info = {};
    return waitid(P_PID, static_cast<id_t>(Child), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           Info.si_pid == Child;
}

// Answers the reads of a watched file that fanotify holds, until Child ends;
// Hold picks the read during which Signal is sent. Returns whether it was.
inline bool InterruptDuringARead(int Watch, pid_t Child, int Signal,
                                 const std::function<bool()>& Hold) {
    bool Sent = false;
    while (!HasEnded(Child)) {
        pollfd Wait = {Watch, POLLIN, 0};
        if (poll(&Wait, 1, 50) <= 0) {
            continue;
        }
        alignas(fanotify_event_metadata) char Events[4096];
        const ssize_t Size = read(Watch, Events, sizeof Events);
        auto* Event = reinterpret_cast<fanotify_event_metadata*>(Events);
        for (ssize_t Left = Size; FAN_EVENT_OK(Event, Left); Event = FAN_EVENT_NEXT(Event, Left)) {
            if (!Sent && Hold()) {
                // The read returns only once answered: the signal is
                // handled before the program goes any further.
                kill(Child, Signal);
                Sent = true;
            }
            const fanotify_response Answer = {Event->fd, FAN_ALLOW};
            EXPECT_EQ(write(Watch, &Answer, sizeof Answer), static_cast<ssize_t>(sizeof Answer));
            close(Event->fd);
        }
    }
    return Sent;
}

// Tab-indented CR LF lines, at least Size bytes.
inline std::string TabIndentedText(size_t Size) {
    std::string Text;
    for (int Line = 0; Text.size() < Size; ++Line) {
        Text += std::string(static_cast<size_t>(Line % 3), '\t') + "item " + std::to_string(Line) +
                "\tdone\r\n";
    }
    return Text;
}

// What the program prints: a blank line, then the given lines.
inline std::string Said(const std::vector<std::string>& Lines) {
    std::string Text = "\n";
    for (const std::string& Line : Lines) {
        Text += Line + "\n";
    }
    return Text;
}

// What a filter (any form but the classic one) prints: the given lines, with
// no blank line before them.
inline std::string FilterSaid(const std::vector<std::string>& Lines) {
    return Said(Lines).substr(1);
}

inline void WriteFile(const std::filesystem::path& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary) << Bytes;
}

inline std::string ReadFile(const std::filesystem::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

// A fresh folder for each test, removed afterwards.
class ProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string Template =
            (std::filesystem::temp_directory_path() / "tabconv-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(Template.data()), nullptr);
        Dir = Template;
    }
    void TearDown() override {
        std::error_code Ignored;
        std::filesystem::permissions(Dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, Ignored);
        std::filesystem::remove_all(Dir, Ignored);
    }
    ProgramResult Run(const std::vector<std::string>& Args, const RunOptions& Options = {}) {
        return RunProgramIn(Dir, Args, Options);
    }
    ProgramResult RunWithInput(const std::vector<std::string>& Args, const std::string& Bytes,
                               const RunOptions& Options = {}) {
        return RunProgramWithInput(Dir, Args, Bytes, Options);
    }
    std::filesystem::path Dir;
};
