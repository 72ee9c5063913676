// See closed_port.h. Binds port 0 to learn a free port, then closes it again (Winsock).
#include <winsock2.h>

#include "tests/support/closed_port.h"

namespace testing_support {

int ClosedPort() {
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::closesocket(fd);
  ::WSACleanup();
  return ntohs(address.sin_port);
}

}  // namespace testing_support
