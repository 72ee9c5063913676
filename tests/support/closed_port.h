// A port on 127.0.0.1 that nothing listens on, for refused connections.
#pragma once

namespace testing_support {

int ClosedPort();

}  // namespace testing_support
