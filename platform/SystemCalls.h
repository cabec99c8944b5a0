// SPDX-License-Identifier: MIT
// The calls into the kernel that the platform layer makes.
//
// On Linux x86-64 each goes through the C library's one entry `syscall`, so
// that the loader binds one symbol at start-up instead of one for every call:
// with the bindings resolved at start-up (-z now) each costs about 500-700
// instructions, and twenty-odd of them cost more than converting a small file
// does. The result and errno are those of the usual functions: -1 with errno
// set on failure. Elsewhere the usual POSIX functions are called.
//
// Every function here is async-signal-safe.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

// TABCONV_DIRECT_CALLS=0 (cmake -DTABCONV_SYSCALL_ENTRY=OFF) takes the usual
// functions here too, so that a build on this machine runs that path.
#if !defined(TABCONV_DIRECT_CALLS)
#if defined(__linux__) && defined(__x86_64__)
#define TABCONV_DIRECT_CALLS 1
#else
#define TABCONV_DIRECT_CALLS 0
#endif
#endif
#if TABCONV_DIRECT_CALLS
#include <sys/syscall.h>
#endif

namespace Kernel {

#if TABCONV_DIRECT_CALLS

// Every argument goes as a whole register: an int passed through the
// variadic `syscall` would leave the upper half of its register undefined.
template <typename... Arguments> inline long Call(long Number, Arguments... Values) {
    return syscall(Number, static_cast<long>(Values)...);
}

inline long Pointer(const void* Address) {
    return reinterpret_cast<long>(Address);
}

inline int Open(const char* Name, int Flags, mode_t Mode = 0) {
    return static_cast<int>(Call(SYS_openat, AT_FDCWD, Pointer(Name), Flags, Mode));
}
inline int OpenAt(int Folder, const char* Name, int Flags, mode_t Mode = 0) {
    return static_cast<int>(Call(SYS_openat, Folder, Pointer(Name), Flags, Mode));
}
inline int Close(int Handle) {
    return static_cast<int>(Call(SYS_close, Handle));
}
inline int Duplicate(int Handle) {
    return static_cast<int>(Call(SYS_dup, Handle));
}
inline ssize_t Read(int Handle, void* Buffer, size_t Count) {
    return Call(SYS_read, Handle, Pointer(Buffer), Count);
}
inline ssize_t ReadAt(int Handle, void* Buffer, size_t Count, off_t Offset) {
    return Call(SYS_pread64, Handle, Pointer(Buffer), Count, Offset);
}
inline ssize_t WriteParts(int Handle, const iovec* Parts, int Count) {
    return Call(SYS_writev, Handle, Pointer(Parts), Count);
}
// The kernel's record of a file on x86-64 is the C library's `struct stat`.
inline int Status(int Handle, struct stat& Info) {
    return static_cast<int>(Call(SYS_fstat, Handle, Pointer(&Info)));
}
inline int StatusAt(int Folder, const char* Name, struct stat& Info, int Flags) {
    return static_cast<int>(Call(SYS_newfstatat, Folder, Pointer(Name), Pointer(&Info), Flags));
}
inline int StatusOf(const char* Name, struct stat& Info) {
    return StatusAt(AT_FDCWD, Name, Info, 0);
}
inline int FileFlags(int Handle) {
    return static_cast<int>(Call(SYS_fcntl, Handle, F_GETFL));
}
inline int SetFileFlags(int Handle, int Flags) {
    return static_cast<int>(Call(SYS_fcntl, Handle, F_SETFL, Flags));
}
inline int Truncate(int Handle, off_t Length) {
    return static_cast<int>(Call(SYS_ftruncate, Handle, Length));
}
inline int ChangeMode(int Handle, mode_t Mode) {
    return static_cast<int>(Call(SYS_fchmod, Handle, Mode));
}
inline int ChangeOwner(int Handle, uid_t Owner, gid_t Group) {
    return static_cast<int>(Call(SYS_fchown, Handle, Owner, Group));
}
inline int UnlinkAt(int Folder, const char* Name) {
    return static_cast<int>(Call(SYS_unlinkat, Folder, Pointer(Name), 0));
}
inline int RenameAt(int Folder, const char* From, int ToFolder, const char* To) {
    return static_cast<int>(Call(SYS_renameat, Folder, Pointer(From), ToFolder, Pointer(To)));
}
inline ssize_t ReadLinkAt(int Folder, const char* Name, char* Target, size_t Size) {
    return Call(SYS_readlinkat, Folder, Pointer(Name), Pointer(Target), Size);
}
inline int Poll(pollfd* Waits, nfds_t Count, int Timeout) {
    return static_cast<int>(Call(SYS_poll, Pointer(Waits), Count, Timeout));
}
inline void* MapMemory(size_t Size) {
    const long Address =
        Call(SYS_mmap, 0L, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return Address == -1 ? MAP_FAILED : reinterpret_cast<void*>(Address);
}
inline int UnmapMemory(void* Address, size_t Size) {
    return static_cast<int>(Call(SYS_munmap, Pointer(Address), Size));
}
inline pid_t ProcessId() {
    return static_cast<pid_t>(Call(SYS_getpid));
}
inline int ClockTime(timespec& Now) {
    return static_cast<int>(Call(SYS_clock_gettime, CLOCK_REALTIME, Pointer(&Now)));
}
// Sends the signal to the calling thread, which then takes it before the
// call returns, as raise() does.
inline int RaiseSignal(int Signal) {
    return static_cast<int>(Call(SYS_tgkill, ProcessId(), Call(SYS_gettid), Signal));
}
[[noreturn]] inline void ExitNow(int Status) {
    for (;;) {
        Call(SYS_exit_group, Status);
    }
}

#else

inline int Open(const char* Name, int Flags, mode_t Mode = 0) {
    return open(Name, Flags, Mode);
}
inline int OpenAt(int Folder, const char* Name, int Flags, mode_t Mode = 0) {
    return openat(Folder, Name, Flags, Mode);
}
inline int Close(int Handle) {
    return close(Handle);
}
inline int Duplicate(int Handle) {
    return dup(Handle);
}
inline ssize_t Read(int Handle, void* Buffer, size_t Count) {
    return read(Handle, Buffer, Count);
}
inline ssize_t ReadAt(int Handle, void* Buffer, size_t Count, off_t Offset) {
    return pread(Handle, Buffer, Count, Offset);
}
inline ssize_t WriteParts(int Handle, const iovec* Parts, int Count) {
    return writev(Handle, Parts, Count);
}
inline int Status(int Handle, struct stat& Info) {
    return fstat(Handle, &Info);
}
inline int StatusAt(int Folder, const char* Name, struct stat& Info, int Flags) {
    return fstatat(Folder, Name, &Info, Flags);
}
inline int StatusOf(const char* Name, struct stat& Info) {
    return stat(Name, &Info);
}
inline int FileFlags(int Handle) {
    return fcntl(Handle, F_GETFL);
}
inline int SetFileFlags(int Handle, int Flags) {
    return fcntl(Handle, F_SETFL, Flags);
}
inline int Truncate(int Handle, off_t Length) {
    return ftruncate(Handle, Length);
}
inline int ChangeMode(int Handle, mode_t Mode) {
    return fchmod(Handle, Mode);
}
inline int ChangeOwner(int Handle, uid_t Owner, gid_t Group) {
    return fchown(Handle, Owner, Group);
}
inline int UnlinkAt(int Folder, const char* Name) {
    return unlinkat(Folder, Name, 0);
}
inline int RenameAt(int Folder, const char* From, int ToFolder, const char* To) {
    return renameat(Folder, From, ToFolder, To);
}
inline ssize_t ReadLinkAt(int Folder, const char* Name, char* Target, size_t Size) {
    return readlinkat(Folder, Name, Target, Size);
}
inline int Poll(pollfd* Waits, nfds_t Count, int Timeout) {
    return poll(Waits, Count, Timeout);
}
inline void* MapMemory(size_t Size) {
    return mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}
inline int UnmapMemory(void* Address, size_t Size) {
    return munmap(Address, Size);
}
inline pid_t ProcessId() {
    return getpid();
}
inline int ClockTime(timespec& Now) {
    return clock_gettime(CLOCK_REALTIME, &Now);
}
inline int RaiseSignal(int Signal) {
    return raise(Signal);
}
[[noreturn]] inline void ExitNow(int Status) {
    _exit(Status);
}

#endif

// Sets what a signal does, the way signal() does, and returns what it did.
inline void (*SetSignalHandler(int Signal, void (*Handler)(int)))(int) {
    struct sigaction Wanted {};
    struct sigaction Before {};
    Wanted.sa_handler = Handler;
    sigemptyset(&Wanted.sa_mask);
    Wanted.sa_flags = SA_RESTART;
    if (sigaction(Signal, &Wanted, &Before) != 0) {
        return SIG_ERR;
    }
    return Before.sa_handler;
}

} // namespace Kernel
