// Entries that are no regular file, made for the POSIX tests where the
// system lets them be made: a socket, and a null device (as root only).
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

// A socket's file, left when the socket itself is closed.
inline bool make_socket_file(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int bound = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (bound < 0) return false;
  bool made = bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(bound);
  return made;
}

// A node of the device /dev/null is.
inline bool make_null_device(const std::string& path) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}
