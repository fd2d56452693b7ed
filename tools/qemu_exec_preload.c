// Preloaded into the arm64 programs that tools/cross-arm64.sh runs under
// qemu-user on a machine whose kernel has no binfmt_misc entry for arm64
// (a container has none): there an exec of an arm64 program fails with
// ENOEXEC, so the end-to-end tests could not start the program and the
// monkey could not start its child. This library runs such an exec
// through the same emulator instead, with this library preloaded again,
// and lets an exec of a host program (Xvfb, xauth) go ahead as it is,
// without this library in its environment, where the host's loader would
// complain about a library of another machine.
//
// Built by tools/cross-arm64.sh with the cross compiler:
//   aarch64-linux-gnu-gcc -shared -fPIC -DTARNEL_QEMU='"/usr/bin/qemu-aarch64"'
//     -DTARNEL_QEMU_PREFIX='"/"' -o qemu_exec_preload.so
//     qemu_exec_preload.c -ldl
#define _GNU_SOURCE
#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern char** environ;

typedef int (*ExecveFunction)(const char*, char* const[], char* const[]);

// Whether the file is an ELF program for this machine (arm64), which the
// host kernel cannot run.
static int IsArm64Program(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  Elf64_Ehdr header;
  ssize_t got = read(fd, &header, sizeof header);
  close(fd);
  return got == (ssize_t)sizeof header && memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
         header.e_machine == EM_AARCH64;
}

// This library's own path, as the loader was given it.
static const char* OwnPath(void) {
  Dl_info info;
  if (!dladdr((void*)&IsArm64Program, &info) || !info.dli_fname) return NULL;
  return info.dli_fname;
}

// A copy of the environment without this library's LD_PRELOAD entry;
// NULL when out of memory.
static char** WithoutPreload(char* const envp[], const char* own) {
  size_t count = 0;
  while (envp && envp[count]) ++count;
  char** out = calloc(count + 1, sizeof *out);
  if (!out) return NULL;
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    const char* value = strncmp(envp[i], "LD_PRELOAD=", 11) == 0 ? envp[i] + 11 : NULL;
    if (value && own && strcmp(value, own) == 0) continue;
    out[kept++] = envp[i];
  }
  out[kept] = NULL;
  return out;
}

int execve(const char* path, char* const argv[], char* const envp[]) {
  ExecveFunction real = (ExecveFunction)dlsym(RTLD_NEXT, "execve");
  if (!real) {
    errno = ENOSYS;
    return -1;
  }
  const char* own = OwnPath();
  char** environment = WithoutPreload(envp, own);
  if (!environment) {
    errno = ENOMEM;
    return -1;
  }
  if (!own || !IsArm64Program(path)) {
    int result = real(path, argv, environment);
    int error = errno;
    free(environment);
    errno = error;
    return result;
  }
  // The emulator answers a read of /proc/self/exe with the emulated
  // program's path, which the new emulator needs (its own would be itself).
  char program[PATH_MAX];
  if (strcmp(path, "/proc/self/exe") == 0) {
    ssize_t length = readlink(path, program, sizeof program - 1);
    if (length < 0) {
      free(environment);
      return -1;
    }
    program[length] = '\0';
  } else {
    snprintf(program, sizeof program, "%s", path);
  }
  char preload[PATH_MAX + 16];
  snprintf(preload, sizeof preload, "LD_PRELOAD=%s", own);
  size_t words = 0;
  while (argv[words]) ++words;
  // qemu -L PREFIX -E LD_PRELOAD=own -0 ARGV0 PROGRAM ARGV1...
  char** emulated = calloc(words + 10, sizeof *emulated);
  if (!emulated) {
    free(environment);
    errno = ENOMEM;
    return -1;
  }
  size_t n = 0;
  emulated[n++] = (char*)TARNEL_QEMU;
  emulated[n++] = (char*)"-L";
  emulated[n++] = (char*)TARNEL_QEMU_PREFIX;
  emulated[n++] = (char*)"-E";
  emulated[n++] = preload;
  if (words > 0) {
    emulated[n++] = (char*)"-0";
    emulated[n++] = argv[0];
  }
  emulated[n++] = program;
  for (size_t i = 1; i < words; ++i) emulated[n++] = argv[i];
  emulated[n] = NULL;
  int result = real(TARNEL_QEMU, emulated, environment);
  int error = errno;
  free(emulated);
  free(environment);
  errno = error;
  return result;
}

// glibc's execv and execvp call its own execve directly, past this
// library: they come here instead.
int execv(const char* path, char* const argv[]) { return execve(path, argv, environ); }

int execvpe(const char* file, char* const argv[], char* const envp[]) {
  if (strchr(file, '/')) return execve(file, argv, envp);
  const char* search = getenv("PATH");
  if (!search) search = "/usr/local/bin:/usr/bin:/bin";
  int lastError = ENOENT;
  for (const char* start = search;; ++start) {
    const char* end = strchr(start, ':');
    size_t length = end ? (size_t)(end - start) : strlen(start);
    char candidate[PATH_MAX];
    snprintf(candidate, sizeof candidate, "%.*s/%s", (int)length, length ? start : ".", file);
    execve(candidate, argv, envp);
    if (errno != ENOENT && errno != ENOTDIR) lastError = errno;
    if (!end) break;
    start = end;
  }
  errno = lastError;
  return -1;
}

int execvp(const char* file, char* const argv[]) { return execvpe(file, argv, environ); }
