/* Preloaded into the console driver, or into Wine, this logs every UDP datagram that the process
 * receives as a line "LOCAL_PORT SECOND_BYTE HEX_OF_THE_DATAGRAM" in the file $DATAGRAM_LOG. The
 * driver owns its ports, and a packet capture would need privileges.
 *
 * It is built for 64-bit and for 32-bit processes on a machine that may have the 64-bit headers
 * only, so it declares the little it takes from the C library itself, as the Linux ABI lays it out
 * on x86, and links against nothing: the process has the library loaded already. */

typedef __SIZE_TYPE__ size_t;
typedef __PTRDIFF_TYPE__ ssize_t;
typedef struct File FILE;

struct iovec {
  void* iov_base;
  size_t iov_len;
};

struct msghdr {
  void* msg_name;
  unsigned msg_namelen;
  struct iovec* msg_iov;
  size_t msg_iovlen;
  void* msg_control;
  size_t msg_controllen;
  int msg_flags;
};

struct sockaddr_in {
  unsigned short sin_family;
  unsigned short sin_port; /* in network order */
  unsigned sin_addr;
  unsigned char sin_zero[8];
};

enum { kAfInet = 2 };
#define RTLD_NEXT ((void*)-1L)

void* dlsym(void* handle, const char* name);
char* getenv(const char* name);
int getsockname(int socket, void* address, unsigned* length);
FILE* fopen(const char* path, const char* mode);
int fprintf(FILE* file, const char* format, ...);
int fputc(int c, FILE* file);
int fclose(FILE* file);

static void Log(int socket, const unsigned char* bytes, ssize_t size) {
  struct sockaddr_in local = {0};
  unsigned length = sizeof(local);
  const char* path = getenv("DATAGRAM_LOG");
  if (size < 2 || path == 0 || getsockname(socket, &local, &length) != 0 ||
      local.sin_family != kAfInet) {
    return;
  }
  FILE* log = fopen(path, "a");
  if (log == 0) return;
  /* One line is one write when the file closes, so that a reader never sees half of one. */
  fprintf(log, "%d %d ", (local.sin_port >> 8 | local.sin_port << 8) & 0xffff, bytes[1]);
  for (ssize_t i = 0; i < size; ++i) fprintf(log, "%02x", bytes[i]);
  fputc('\n', log);
  fclose(log);
}

typedef ssize_t Receive(int, struct msghdr*, int);

static ssize_t Tapped(Receive* real, int socket, struct msghdr* message, int flags) {
  const ssize_t size = real(socket, message, flags);
  if (size > 0 && message->msg_iovlen > 0) {
    const struct iovec* first = &message->msg_iov[0];
    Log(socket, first->iov_base, size < (ssize_t)first->iov_len ? size : (ssize_t)first->iov_len);
  }
  return size;
}

ssize_t recvmsg(int socket, struct msghdr* message, int flags) {
  static Receive* real = 0;
  if (real == 0) real = (Receive*)dlsym(RTLD_NEXT, "recvmsg");
  return Tapped(real, socket, message, flags);
}

/* What a 32-bit process built with 64-bit time calls instead. */
ssize_t __recvmsg64(int socket, struct msghdr* message, int flags) {
  static Receive* real = 0;
  if (real == 0) real = (Receive*)dlsym(RTLD_NEXT, "__recvmsg64");
  return Tapped(real, socket, message, flags);
}
