/*
 * Runs a program as glycin's sandbox would as to system calls: under the
 * allow-list of glycin 1.2 (Debian 13), any other call killing it with
 * SIGSYS, and under glycin's memory limit when it cannot read the free
 * memory (1 GiB). The loader's tests run it so on Debian 12 too, where
 * there is no glycin.
 *   under-allow-list PROGRAM [ARGUMENT...]
 */
#include <seccomp.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

/* glycin's list; names this architecture lacks are left out. */
static const char *const allowed[] = {
    "access", "arch_prctl", "arm_fadvise64_64", "brk", "capget", "capset", "chdir",
    "clock_getres", "clock_gettime", "clock_gettime64", "clone", "clone3", "close", "connect",
    "creat", "dup", "epoll_create", "epoll_create1", "epoll_ctl", "epoll_pwait", "epoll_wait",
    "eventfd", "eventfd2", "execve", "exit", "faccessat", "fadvise64", "fadvise64_64", "fchdir",
    "fcntl", "fcntl64", "fstat", "fstatfs", "fstatfs64", "ftruncate", "ftruncate64", "futex",
    "futex_time64", "get_mempolicy", "getcwd", "getdents64", "getegid", "getegid32", "geteuid",
    "geteuid32", "getgid", "getgid32", "getpid", "getppid", "getrandom", "gettid",
    "gettimeofday", "getuid", "getuid32", "ioctl", "madvise", "membarrier", "memfd_create",
    "mmap", "mmap2", "mprotect", "mremap", "munmap", "newfstatat", "open", "openat", "pipe",
    "pipe2", "pivot_root", "poll", "ppoll", "ppoll_time64", "prctl", "pread64", "prlimit64",
    "read", "readlink", "readlinkat", "recvfrom", "recvmsg", "rseq", "rt_sigaction",
    "rt_sigprocmask", "rt_sigreturn", "sched_getaffinity", "sched_yield", "sendmsg", "sendto",
    "set_mempolicy", "set_robust_list", "set_thread_area", "set_tid_address", "set_tls",
    "sigaltstack", "signalfd4", "socket", "socketcall", "stat", "statfs", "statfs64", "statx",
    "sysinfo", "timerfd_create", "timerfd_settime", "timerfd_settime64", "tgkill", "ugetrlimit",
    "unshare", "wait4", "write", "writev",
};

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  struct rlimit memory = {1u << 30, 1u << 30};
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_TRAP);
  if (filter == NULL || setrlimit(RLIMIT_AS, &memory) != 0) return 1;
  for (size_t i = 0; i < sizeof allowed / sizeof *allowed; ++i) {
    int call = seccomp_syscall_resolve_name(allowed[i]);
    if (call != __NR_SCMP_ERROR && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) != 0)
      return 1;
  }
  if (seccomp_load(filter) != 0) return 1;
  execv(argv[1], argv + 1);
  return 127;
}
