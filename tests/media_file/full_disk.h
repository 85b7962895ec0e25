// Makes writes fail as they do on a full disk. Linux only.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace kavrel::test {

/// While one exists, no file of this process grows beyond `bytes`.
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) : _handler(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &_previous);
    const rlimit limit{bytes, _previous.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &_previous);
    std::signal(SIGXFSZ, _handler);
  }

 private:
  void (*_handler)(int);
  rlimit _previous{};
};

}  // namespace kavrel::test
